#pragma once
// The device's 16-bit colour: red in bits 15-11, green in 10-5, blue in 4-0,
// stored low byte first. Each use has its own conversion and they are not
// interchangeable: photos pack by truncation and unpack with zero low bits,
// so that a pixel file survives a round trip byte for byte; snapshots unpack
// by repeating each channel's top bits, so that white stays 255; the Now
// Playing backdrop packs with an 8 x 8 ordered dither so its gradients do not band;
// the screensaver's fade nudges each channel by a 4 x 4 ordered offset.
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

// The 8 x 8 Bayer threshold matrix, values 0 to 63.
inline constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// The pixel at column x of row y (rows from the top) nudged up by its
// threshold before truncation, saturating at the channel's top value.
constexpr uint16_t packDitheredBayer8(uint8_t r, uint8_t g, uint8_t b, unsigned x, unsigned y) {
    const unsigned t = kBayer8[y % 8][x % 8];
    const unsigned r5 = r + t / 8 > 255 ? 31 : (r + t / 8) >> 3;
    const unsigned g6 = g + t / 16 > 255 ? 63 : (g + t / 16) >> 2;
    const unsigned b5 = b + t / 8 > 255 ? 31 : (b + t / 8) >> 3;
    return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5);
}

// The 4 x 4 Bayer matrix, values 0 to 15.
inline constexpr uint8_t kBayer4[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The offset, -0.5 to 0.4375, added to every channel of the pixel at column x
// of row y before it is rounded back to whole steps.
constexpr double bayer4Offset(unsigned x, unsigned y) {
    return kBayer4[y % 4][x % 4] * 0.0625 - 0.5;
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
