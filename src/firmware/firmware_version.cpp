#include "firmware/firmware_version.h"

#include <algorithm>
#include <charconv>

namespace tarn {

std::optional<FirmwareVersion> parseFirmwareVersion(std::string_view text) {
    size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    FirmwareVersion components;
    for (;;) {
        size_t dot = text.find('.');
        std::string_view piece = text.substr(0, dot);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        int value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        components.push_back(value);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return components;
}

bool firmwareVersionLess(const FirmwareVersion& a, const FirmwareVersion& b) {
    size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        int left = i < a.size() ? a[i] : 0;
        int right = i < b.size() ? b[i] : 0;
        if (left != right) return left < right;
    }
    return false;
}

}  // namespace tarn
