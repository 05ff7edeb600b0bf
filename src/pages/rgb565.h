#pragma once
// The device's 16-bit colour: red in bits 15-11, green in 10-5, blue in 4-0,
// stored low byte first. Each use has its own conversion and they are not
// interchangeable: photos pack by truncation and unpack with zero low bits,
// so that a pixel file survives a round trip byte for byte; snapshots unpack
// by repeating each channel's top bits, so that white stays 255.
#include <cstdint>

namespace tarn::RGB565 {

struct RGB {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const RGB&) const = default;
};

// The low bits are cut off: no rounding, no dither.
constexpr uint16_t packTruncated(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

// Each channel shifted back into place; the bits that packing cut off stay 0.
constexpr RGB unpackZeroLowBits(uint16_t v) {
    return {static_cast<uint8_t>((v >> 8) & 0xF8), static_cast<uint8_t>((v >> 3) & 0xFC),
            static_cast<uint8_t>((v << 3) & 0xF8)};
}

// Each channel widened by repeating its top bits into the low ones.
constexpr RGB unpackReplicated(uint16_t v) {
    const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}

// A pixel as stored in the device's images and files, low byte first.
constexpr uint16_t load(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr void store(uint16_t v, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(v & 0xFF);
    bytes[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace tarn::RGB565
