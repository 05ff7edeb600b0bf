#pragma once
// A 128-bit identifier of stored records. Written as its 36-character text
// with upper-case hexadecimal digits; read from either case.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class UUID {
public:
    // A fresh random (version 4) identifier.
    static UUID random();
    // The 8-4-4-4-12 hexadecimal form, letters in either case; none otherwise.
    static std::optional<UUID> fromString(std::string_view text);

    explicit UUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    std::string uuidString() const;

    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<uint8_t, 16> bytes_;
};

}  // namespace tarn

template <>
struct std::hash<tarn::UUID> {
    size_t operator()(const tarn::UUID& uuid) const noexcept {
        size_t h = 0;
        for (uint8_t b : uuid.bytes()) h = h * 31 + b;
        return h;
    }
};
