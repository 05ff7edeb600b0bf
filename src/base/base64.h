#pragma once
// Standard base64 (RFC 4648, with padding).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::base64 {

std::string encode(const std::vector<uint8_t>& bytes);
// None when the text is not padded base64.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace tarn::base64
