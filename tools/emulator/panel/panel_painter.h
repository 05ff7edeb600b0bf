#pragma once
// Draws what the emulated device's panel shows: the node tree of the current
// page slot, the chrome slot's tree on top of it, and the page dots the device
// draws itself when it was told a visible page indicator. Boxes ("cont",
// "btn" and any other kind) take their fill, border and corner radius;
// labels their colour and size in the device's face, Montserrat Medium;
// images the asset named by "assetId". Hidden nodes and their children are
// left out, and children are clipped to their parent's box. Needs a
// QGuiApplication (for the fonts); safe on any one thread at a time.
#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/emulated_device.h"
#include "emulator/image_assets.h"
#include "emulator/node_tree.h"
#include "link/message_payloads.h"

namespace tarn {

struct PanelContent {
    const NodeTree& page;
    const NodeTree& chrome;
    const ImageAssets& assets;
    std::optional<PageIndicatorPayload> pageIndicator;
    int width = 480;
    int height = 320;
};

// An opaque image of the panel's size.
QImage paintPanel(const PanelContent& content);
QImage paintPanel(const EmulatedDevice& device);

// The drawn panel in the device's own colour (RGB565, row by row), as its
// frame buffer holds it.
std::vector<uint16_t> panelFramebuffer(const EmulatedDevice& device);

// An asset's pixels (RGB565 little-endian, then an 8-bit alpha plane when it
// has one) as an image; a null image when the bytes do not fit its size.
QImage assetImage(const ImageAssets::Asset& asset);

}  // namespace tarn
