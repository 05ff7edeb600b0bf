#pragma once
// Firmware version texts as the device reports them ("0.5.0", "v0.6.1") and
// their order. Used by the handshake's feature gates and the updater.
#include <optional>
#include <string_view>
#include <vector>

namespace tarn {

using FirmwareVersion = std::vector<int>;

// The numeric components from the first digit on, split at ".". None when
// there is no digit, or a component is empty, not all digits or too large.
std::optional<FirmwareVersion> parseFirmwareVersion(std::string_view text);

// Compares from the left over the longer length, a missing component counting
// as 0; false when the two are equal.
bool firmwareVersionLess(const FirmwareVersion& a, const FirmwareVersion& b);

}  // namespace tarn
