#pragma once
// Firmware version texts as the device reports them ("0.5.0", "v0.6.1") and
// their order. Used by the handshake's feature gates and the updater.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

using FirmwareVersion = std::vector<int64_t>;

// Whatever precedes the first numeric character (of any script) is skipped;
// the rest is split at every "." and each piece must be a signed 64-bit
// decimal in ASCII digits with an optional "+" or "-". None when a piece is
// empty or anything else, so "1..2", "1.2." and "1.2-rc1" give none.
std::optional<FirmwareVersion> parseFirmwareVersion(std::string_view text);

// Compares from the left over the longer length, a missing component counting
// as 0; false when the two are equal.
bool firmwareVersionLess(const FirmwareVersion& a, const FirmwareVersion& b);

// The components in decimal joined with ".": "fw-0.1.07" reads as "0.1.7".
std::string firmwareVersionText(const FirmwareVersion& version);

}  // namespace tarn
