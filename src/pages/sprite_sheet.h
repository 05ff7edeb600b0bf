#pragma once
// The device's picture format for image assets and the pure geometry of
// sprite sheets. A packed bitmap is the RGB565 colour plane (low byte first,
// row by row from the top) followed by the 8-bit alpha plane in the same
// order: 2,352 bytes for a 28 x 28 key image, 40,320 for a 120 x 112 sprite
// frame. Drawing happens in the platform layer; it hands over premultiplied
// RGBA rows, top row first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarn::SpriteSheet {

inline constexpr int frameWidth = 120;
inline constexpr int frameHeight = 112;
inline constexpr int maxFrames = 8;

// Bytes of a packed bitmap: two of colour and one of alpha per pixel.
constexpr size_t packedSize(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

// Appends each premultiplied RGBA pixel's RGB565 value (un-premultiplied,
// low byte first) to colour and its alpha to alpha. A transparent pixel is
// 0x0000; a channel above its alpha (from rounding) is capped, not wrapped.
void packPixels(std::span<const uint8_t> rgba, std::vector<uint8_t>& colour,
                std::vector<uint8_t>& alpha);
// The packed bitmap of a premultiplied RGBA surface: the colour plane, then
// the alpha plane.
std::vector<uint8_t> packBitmap(std::span<const uint8_t> rgba);

// A rectangle in whole pixels of the sheet.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Where each of count frames lies in a sheet of that size: equal slices side
// by side, left to right, each widened to whole pixels. None for a count
// outside 1 to 8 or slices narrower than a pixel.
std::optional<std::vector<PixelRect>> frameRects(int sheetWidth, int sheetHeight, int count);

// Where a frame image of that size is drawn in the 120 x 112 frame, in
// whole pixels from the top left: scaled to fit, centred across (a spare
// pixel goes to the right), resting on the bottom edge.
struct DrawRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const DrawRect&) const = default;
};
DrawRect frameDrawRect(double imageWidth, double imageHeight);

// One rendered frame: the sheet's file, the frame's index and the file's
// modification time when it could be read.
struct FrameKey {
    std::string file;
    int index = 0;
    std::optional<std::filesystem::file_time_type> modified;
    bool operator==(const FrameKey&) const = default;
};

}  // namespace tarn::SpriteSheet
