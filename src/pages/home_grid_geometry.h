#pragma once
// Where the home page's keys lie on the 480 x 320 panel: four columns and
// three rows of 110 x 77 keys, 8 apart, below the status bar. The page
// builder places keys by it, a touch finds its key by it, and the macro
// editor draws its tiles in the same proportions, so the three cannot drift.
#include <optional>

namespace tarn::HomeGridGeometry {

inline constexpr int columns = 4;
inline constexpr int rows = 3;
inline constexpr int keyCount = columns * rows;
inline constexpr int left = 8;
inline constexpr int top = 36;
inline constexpr int keyWidth = 110;
inline constexpr int keyHeight = 77;
inline constexpr int gap = 8;
inline constexpr int pitchX = keyWidth + gap;
inline constexpr int pitchY = keyHeight + gap;

// The panel position of key k's top-left corner.
constexpr int keyX(int k) { return left + pitchX * (k % columns); }
constexpr int keyY(int k) { return top + pitchY * (k / columns); }

// The position of the key under (x, y); none off the grid and in the gaps
// right of and below each key.
constexpr std::optional<int> keyAt(int x, int y) {
    const int dx = x - left;
    const int dy = y - top;
    if (dx < 0 || dy < 0 || dx >= columns * pitchX || dy >= rows * pitchY) return std::nullopt;
    if (dx % pitchX >= keyWidth || dy % pitchY >= keyHeight) return std::nullopt;
    return dy / pitchY * columns + dx / pitchX;
}

}  // namespace tarn::HomeGridGeometry
