#pragma once
// A cover painter without pixels: bytes starting with "IMG" decode, the
// sample and canvas are of one colour, the placeholder's PNG is "IMG stand-in",
// and the icons it knows are listed. It records what it was asked.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/cover_painter.h"

namespace tarn {

class FakeCoverPainter : public CoverPainter {
public:
    class FakeImage : public Image {
    public:
        explicit FakeImage(std::string origin) : origin(std::move(origin)) {}
        int width() const override { return 512; }
        int height() const override { return 512; }
        std::string origin;
    };

    ImagePtr decode(std::span<const uint8_t> bytes) override {
        std::string text(bytes.begin(), bytes.end());
        decoded.push_back(text);
        if (text.rfind("IMG", 0) != 0) return nullptr;
        return std::make_shared<FakeImage>(text);
    }
    std::optional<Bytes> sample(const Image&, int size, Quality) override {
        Bytes bytes(static_cast<size_t>(size) * size * 4);
        for (size_t i = 0; i < bytes.size(); i += 4) std::copy_n(sampleColour.begin(), 4, &bytes[i]);
        return bytes;
    }
    std::optional<Bytes> backdropCanvas(const Image&, double veilAlpha) override {
        veils.push_back(veilAlpha);
        return Bytes(size_t{kCanvasWidth} * kCanvasHeight * 4, 0xFF);
    }
    std::optional<Bytes> standInPng(const StandInPicture& picture) override {
        standIns.push_back(picture);
        std::string png = "IMG stand-in";
        return Bytes(png.begin(), png.end());
    }
    ImagePtr appIcon(const std::string& identifier) override {
        iconRequests.push_back(identifier);
        if (!icons.count(identifier)) return nullptr;
        return std::make_shared<FakeImage>("icon " + identifier);
    }

    std::array<uint8_t, 4> sampleColour{255, 0, 0, 255};
    std::set<std::string> icons;
    std::vector<std::string> decoded;
    std::vector<double> veils;
    std::vector<StandInPicture> standIns;
    std::vector<std::string> iconRequests;
};

}  // namespace tarn
