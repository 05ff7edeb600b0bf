/*
 * Builds the clock overlay as a list of plain nodes and turns that list into patch operations. The
 * date is formatted into texts first, the texts are measured and placed, and both the full page
 * and the minute update are made from the resulting nodes, so their ids and positions agree. The
 * strip style bypasses the nodes and goes to the page builder. Choosing the quietest corner is
 * separate: it scores raw pixels and returns a corner that a layout can hold.
 */
#include "info/screensaver_photo_layout.h"

#include <cmath>
#include <limits>
#include <map>

#include "base/unicode.h"
#include "pages/clock_pages.h"
#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/rgb565.h"
#include "pages/screen_builder.h"

namespace tarn {
namespace {

using namespace PropKey;

constexpr uint32_t kCornerDateColor = 0xC9CED4;

// Built on first use and shared by later calls, since a function-local static is initialized once.
const DateFormatter& cornerDateFormatter() {
    static const DateFormatter formatter("EEE, MMM d");
    return formatter;
}

const DateFormatter& pillDateFormatter() {
    static const DateFormatter formatter("EEE MMM d");
    return formatter;
}

// Capitals by the plain Unicode mapping, whatever the locale, then folded
// for the device font like every other text it draws.
std::string dateText(const DateFormatter& formatter, WallTime date, const DateLocale& where) {
    return DeviceTextFolding::fold(unicode::upperCase(formatter.format(date, where)));
}

// 16 px from the left edge, or from the right edge for a right corner.
int sideX(ScreensaverCorner corner, int width) {
    // On the 480 px wide panel, a text 80 px wide in a right corner starts at 480 - 16 - 80 = 384.
    return isRight(corner) ? kPanelWidth - 16 - width : 16;
}

// The height comes from the font size through the same lineHeight that lineTops adds up, so
// stacked labels meet without overlapping.
ScreensaverPhotoLayout::Node label(uint32_t id, uint32_t parent, int x, int y, int w, int size,
                                   uint32_t color, std::string text) {
    return {id,
            std::string(NodeKind::label),
            parent,
            x,
            y,
            w,
            ScreenBuilder::lineHeight(size),
            {colorProp(textColor, color), intProp(fontSize, size)},
            std::move(text)};
}

// Position and size only. Style properties stay out because the minute update sends these and
// leaves colours and fonts as they were created.
std::vector<PropEntry> frameProps(const ScreensaverPhotoLayout::Node& node) {
    return {intProp(x, node.x), intProp(y, node.y), intProp(w, node.w), intProp(h, node.h)};
}

Frame patchFrame(uint16_t seq, std::vector<PatchOp> ops) {
    return Frame{seq, PatchPayload{std::move(ops)}};
}

}  // namespace

std::vector<int> ScreensaverPhotoLayout::lineTops(std::span<const int> sizes, int gap,
                                                  ScreensaverCorner corner) {
    // Must come before the subtraction below: size() is unsigned, and 0 - 1 would wrap to a huge
    // number of gaps.
    if (sizes.empty()) return {};
    int total = static_cast<int>(sizes.size() - 1) * gap;
    for (int size : sizes) total += ScreenBuilder::lineHeight(size);
    std::vector<int> tops;
    // A bottom block is placed from its full height, so adding a line moves the first line up. Two
    // lines with heights adding to 40 and a gap of 1 give a total of 41 and a top of 320 - 14 - 41
    // = 265.
    int top = isTop(corner) ? 12 : kPanelHeight - 14 - total;
    for (int size : sizes) {
        tops.push_back(top);
        top += ScreenBuilder::lineHeight(size) + gap;
    }
    return tops;
}

std::vector<ScreensaverPhotoLayout::Node> ScreensaverPhotoLayout::nodes(
    WallTime date, const DateLocale& where) const {
    switch (style) {
        case ScreensaverStyle::corner:
        case ScreensaverStyle::quietCorner:
            return nodes(ScreenBuilder::timeText(date, where),
                         dateText(cornerDateFormatter(), date, where));
        case ScreensaverStyle::minimal:
            // The day stays empty because the minimal branch of the other overload never reads it.
            return nodes(ScreenBuilder::timeText(date, where), {});
        case ScreensaverStyle::pill:
            return nodes(ScreenBuilder::timeText(date, where),
                         dateText(pillDateFormatter(), date, where));
        case ScreensaverStyle::photoOnly:
        case ScreensaverStyle::strip:
            break;
    }
    return {};
}

std::vector<ScreensaverPhotoLayout::Node> ScreensaverPhotoLayout::nodes(
    const std::string& time, const std::string& day) const {
    const uint32_t page = NodeId::pageRoot;
    switch (style) {
        case ScreensaverStyle::corner:
        case ScreensaverStyle::quietCorner: {
            const int sizes[] = {24, 14};
            const auto tops = lineTops(sizes, 1, corner);
            // At least 1 px, so that a text measuring zero still gives its label a width. Each
            // line is measured separately because in a right corner each one has its own left
            // edge.
            const int tw = std::max(1, MontserratMetrics::width(time, 24));
            const int dw = std::max(1, MontserratMetrics::width(day, 14));
            return {label(NodeId::clockTime, page, sideX(corner, tw), tops[0], tw, 24,
                          Palette::text, time),
                    label(NodeId::clockDate, page, sideX(corner, dw), tops[1], dw, 14,
                          kCornerDateColor, day)};
        }
        case ScreensaverStyle::minimal: {
            const int sizes[] = {18};
            const int tw = std::max(1, MontserratMetrics::width(time, 18));
            return {label(NodeId::clockTime, page, sideX(corner, tw), lineTops(sizes, 0, corner)[0],
                          tw, 18, Palette::text, time)};
        }
        case ScreensaverStyle::pill: {
            const int tw = MontserratMetrics::width(time, 18);
            const int dw = MontserratMetrics::width(day, 14);
            const uint32_t capsule = NodeId::screensaverBand;
            // The capsule ignores corner and stays at the bottom left: 276 + 32 = 308, 12 px above
            // the panel's lower edge. Its width follows the texts. With tw 50 and dw 70 it is 155
            // wide; the time spans 12 to 62 and the date 71 to 141, which leaves 12 px of the 153
            // between the 1 px borders.
            Node box{capsule,
                     std::string(NodeKind::cont),
                     page,
                     12,
                     276,
                     tw + dw + 35,
                     32,
                     {colorProp(bg, Palette::bg), colorProp(borderColor, Palette::border),
                      intProp(borderWidth, 1), intProp(radius, 16)},
                     std::nullopt};
            // The capsule has to come first: createPatch creates nodes in list order, and both
            // labels name it as their parent. The 30 in their y positions is the capsule's height
            // of 32 less its two borders.
            return {
                std::move(box),
                label(NodeId::clockTime, capsule, 12, (30 - 21) / 2, tw, 18, Palette::text, time),
                label(NodeId::clockDate, capsule, tw + 21, (30 - 16) / 2 + 1, dw, 14,
                      Palette::textDim, day)};
        }
        case ScreensaverStyle::photoOnly:
        case ScreensaverStyle::strip:
            break;
    }
    return {};
}

Frame ScreensaverPhotoLayout::createPatch(uint16_t seq, WallTime date,
                                          const DateLocale& where) const {
    if (style == ScreensaverStyle::strip) return ScreenBuilder::screensaverPage(seq, date, where);
    auto ops = ScreenBuilder::pageFrameOps();
    const uint32_t photo = NodeId::screensaverPhoto;
    ops.push_back(PatchOp::create(photo, std::string(NodeKind::image), NodeId::pageRoot, 0));
    ops.push_back(PatchOp::setProps(
        photo, {intProp(x, 0), intProp(y, 0), intProp(w, kPanelWidth), intProp(h, kPanelHeight),
                intProp(assetId, ScreenBuilder::screensaverPhotoAsset)}));
    // The next free child index for each parent. The root starts at 1 because the photo already
    // holds index 0.
    std::map<uint32_t, uint16_t> children{{NodeId::pageRoot, 1}};
    for (auto& node : nodes(date, where)) {
        // A parent seen for the first time starts at 0. For the pill, the capsule gets index 1 in
        // the root, and the time and date get 0 and 1 in the capsule.
        uint16_t& count = children[node.parent];
        ops.push_back(PatchOp::create(node.id, node.kind, node.parent, count++));
        auto props = frameProps(node);
        props.insert(props.end(), node.style.begin(), node.style.end());
        ops.push_back(PatchOp::setProps(node.id, std::move(props)));
        if (node.text) ops.push_back(PatchOp::setText(node.id, std::move(*node.text)));
    }
    return patchFrame(seq, std::move(ops));
}

std::optional<Frame> ScreensaverPhotoLayout::updatePatch(uint16_t seq, WallTime date,
                                                         const DateLocale& where) const {
    if (style == ScreensaverStyle::strip)
        return ScreenBuilder::screensaverClockFrame(seq, date, where);
    auto list = nodes(date, where);
    // No nodes means nothing on the page depends on the time, so no frame is sent at all.
    if (list.empty()) return std::nullopt;
    std::vector<PatchOp> ops;
    for (auto& node : list) {
        // Frames go along with the texts because a new time can have another width, which moves a
        // right-aligned label and resizes the pill. No nodes are created here, so the page must
        // already have been made by createPatch with the same style.
        ops.push_back(PatchOp::setProps(node.id, frameProps(node)));
        if (node.text) ops.push_back(PatchOp::setText(node.id, std::move(*node.text)));
    }
    return patchFrame(seq, std::move(ops));
}

ScreensaverCorner quietestCorner(std::span<const uint8_t> pixels) {
    constexpr int kRegionWidth = 200, kRegionHeight = 72;
    constexpr double kCount = kRegionWidth * kRegionHeight;
    // The loops below index the buffer without further checks and rely on this exact length.
    if (pixels.size() != size_t{kPanelWidth} * kPanelHeight * 2)
        return ScreensaverCorner::bottomLeft;
    // Infinity lets the first corner's score replace it, whatever that score is.
    double best = std::numeric_limits<double>::infinity();
    ScreensaverCorner result = ScreensaverCorner::bottomLeft;
    for (auto corner : kAllScreensaverCorners) {
        const int left = isRight(corner) ? kPanelWidth - kRegionWidth : 0;
        const int top = isTop(corner) ? 0 : kPanelHeight - kRegionHeight;
        double sum = 0, squares = 0;
        for (int row = top; row < top + kRegionHeight; ++row) {
            for (int column = left; column < left + kRegionWidth; ++column) {
                // Rows are stored one after another at two bytes per pixel. The bottom right
                // region begins at row 248, column 280, which is byte 2 * (480 * 248 + 280) =
                // 238640.
                const uint16_t v = RGB565::load(&pixels[2 * (size_t{kPanelWidth} * row + column)]);
                // Each channel is divided by its own maximum, 63 for the six green bits and 31 for
                // red and blue, then weighted. The weights add to 1, so white gives 1 and pure
                // green 0.587.
                const double y = (((v >> 5) & 63) * 0.587) / 63 + ((v >> 11) * 0.299) / 31 +
                                 ((v & 31) * 0.114) / 31;
                sum += y;
                squares += y * y;
            }
        }
        const double mean = sum / kCount;
        // In an even region, rounding can push this difference slightly below zero. The square
        // root would then be NaN, which fails the comparison below and would rule out the calmest
        // corner.
        const double variance = std::max(0.0, squares / kCount - mean * mean);
        // Lower is quieter. An even white region scores 0 + 0.25 = 0.25, while one that is half
        // black and half white scores 0.5 + 0.125 = 0.625.
        const double score = std::sqrt(variance) + 0.25 * mean;
        // Scores within rounding of each other keep the earlier corner.
        if (score < best - 1e-9) {
            best = score;
            result = corner;
        }
    }
    return result;
}

}  // namespace tarn
