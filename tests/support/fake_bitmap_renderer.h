#pragma once
// Key images and sprite frames made up from what was asked, with a record of
// every drawing. Emoji and icons not listed in `undrawable` draw; sprite
// sheets draw when the file exists.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pages/sprite_sheet.h"
#include "platform/bitmap_renderer.h"

namespace tarn {

class FakeBitmapRenderer : public BitmapRenderer {
public:
    std::optional<Bitmap> emojiBitmap(const std::string& emoji) override {
        drawn.push_back(emoji);
        return made(emoji, 28, 28);
    }
    std::optional<Bitmap> appIconBitmap(const std::string& identifier) override {
        drawn.push_back("app:" + identifier);
        return made("app:" + identifier, 28, 28);
    }
    std::optional<std::vector<Bitmap>> spriteFrames(const std::filesystem::path& file,
                                                    int count) override {
        drawn.push_back("sheet:" + file.filename().string());
        std::error_code ec;
        if (count < 1 || count > 8 || !std::filesystem::exists(file, ec)) return std::nullopt;
        std::vector<Bitmap> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(*made(file.string() + std::to_string(i), 120, 112));
        return frames;
    }

    std::vector<std::string> drawn;
    std::set<std::string> undrawable;

private:
    std::optional<Bitmap> made(const std::string& name, int width, int height) const {
        if (undrawable.contains(name)) return std::nullopt;
        // Bytes that differ by name, so a wrong image shows in a comparison.
        Bitmap bytes(SpriteSheet::packedSize(width, height));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(name[i % name.size()] + i);
        return bytes;
    }
};

}  // namespace tarn
