#pragma once
// Draws what the device shows as image assets, in its packed format (RGB565
// plane then alpha plane): emoji and application icons as 28 x 28 key
// images, and the frames of a sprite sheet as 120 x 112 images. Main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

class BitmapRenderer {
public:
    using Bitmap = std::vector<uint8_t>;

    virtual ~BitmapRenderer() = default;

    // One emoji, centred; none when it cannot be drawn.
    virtual std::optional<Bitmap> emojiBitmap(const std::string& emoji) = 0;
    // The icon of the application with this identifier, stretched to the
    // square; none when no application has the identifier or it has no icon.
    virtual std::optional<Bitmap> appIconBitmap(const std::string& identifier) = 0;
    // The sheet cut into count equal frames side by side, each fitted into
    // the frame; none when the count is not 1 to 8, the file is no image or
    // a frame would be narrower than a pixel.
    virtual std::optional<std::vector<Bitmap>> spriteFrames(const std::filesystem::path& file,
                                                            int count) = 0;
};

}  // namespace tarn
