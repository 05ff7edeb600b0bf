/*
 * Turns a grid of keys into patch operations for the home page and restyles single keys
 * afterwards. homeGrid writes the page base first, then appendKey adds a box with its image and
 * label for each assigned key, and the grid markers come last. One running child index spans the
 * three lists, so they belong together and in that order. Node ids are a base plus the key's
 * position, which is how keyHighlightFrame reaches the nodes again without any stored state.
 */
#include "pages/home_grid.h"

#include <algorithm>

#include "base/unicode.h"
#include "pages/device_text_folding.h"
#include "pages/home_grid_geometry.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn::ScreenBuilder {
namespace {

using namespace PropKey;

namespace Grid = HomeGridGeometry;

constexpr int kKeysPerList = 6;
constexpr int kLabelCharacters = 12;
// Inside the idle key's 1-pixel border.
constexpr int kContentWidth = Grid::keyWidth - 2;
constexpr int kContentHeight = Grid::keyHeight - 2;
constexpr int kImageGap = 4;
constexpr int kIconFontSize = 24;
constexpr uint32_t kCurrentMarker = 0xFFFFFF;
constexpr uint32_t kOtherMarker = 0x6E7278;

// Both branches set the same four properties, so applying one style fully replaces the other. Keep
// them matched, or a released key would hold on to part of its active look.
std::vector<PropEntry> keyBoxStyle(const HomeKey& key, bool active) {
    if (active)
        return {colorProp(bg, key.tint.activeFill), colorProp(borderColor, key.tint.activeBorder),
                intProp(borderWidth, 2), intProp(radius, 8)};
    return {colorProp(bg, Palette::surface), colorProp(borderColor, Palette::border),
            intProp(borderWidth, 1), intProp(radius, 8)};
}

uint32_t labelColor(const HomeKey& key, bool active) {
    return active ? key.tint.activeLabel : key.tint.idleLabel;
}

// Adds one key's nodes, each parent before its children. k fixes the ids and the place in the
// grid, while index is the box's position among the page's children; the two differ once a gap was
// skipped.
void appendKey(std::vector<PatchOp>& ops, int k, const HomeKey& key, uint16_t index,
               int imageGroup) {
    const uint32_t box = NodeId::homeKeys + k;
    const uint32_t color = labelColor(key, key.isActive);
    const bool hasImage = key.face != HomeKey::Face::label;

    ops.push_back(PatchOp::create(box, std::string(NodeKind::btn), NodeId::pageRoot, index));
    std::vector<PropEntry> props{intProp(x, Grid::keyX(k)), intProp(y, Grid::keyY(k)),
                                 intProp(w, Grid::keyWidth), intProp(h, Grid::keyHeight)};
    for (auto& prop : keyBoxStyle(key, key.isActive)) props.push_back(std::move(prop));
    ops.push_back(PatchOp::setProps(box, std::move(props)));

    const std::string text = homeKeyLabel(key.label);
    const int font = hasImage ? 14 : 18;
    const int textHeight = lineHeight(font);
    const int imageHeight = key.face == HomeKey::Face::bitmap ? homeKeyBitmapSize
                            : key.face == HomeKey::Face::icon ? lineHeight(kIconFontSize)
                                                              : 0;
    // Image, gap and text are centred as one block. The text line is counted even when the label
    // is empty, so images sit at the same height on keys with and without a label.
    const int contentHeight = hasImage ? imageHeight + kImageGap + textHeight : textHeight;
    const int top = (kContentHeight - contentHeight) / 2;

    const uint32_t image = NodeId::homeKeyImages + k;
    if (key.face == HomeKey::Face::bitmap) {
        ops.push_back(PatchOp::create(image, std::string(NodeKind::image), box, 0));
        ops.push_back(PatchOp::setProps(
            image, {intProp(x, (kContentWidth - homeKeyBitmapSize) / 2), intProp(y, top), intProp(w, homeKeyBitmapSize),
                    intProp(h, homeKeyBitmapSize),
                    intProp(assetId, static_cast<int32_t>(homeKeyAssetID(imageGroup, k)))}));
    } else if (key.face == HomeKey::Face::icon) {
        const std::string glyph = key.icon.glyph();
        const int glyphWidth = MontserratMetrics::width(glyph, kIconFontSize);
        ops.push_back(PatchOp::create(image, std::string(NodeKind::label), box, 0));
        ops.push_back(PatchOp::setProps(
            image, {intProp(x, std::max((kContentWidth - glyphWidth) / 2, 0)), intProp(y, top),
                    intProp(w, glyphWidth), intProp(h, imageHeight), colorProp(textColor, color),
                    intProp(fontSize, kIconFontSize)}));
        ops.push_back(PatchOp::setText(image, glyph));
    }

    // Without text no label node exists. keyHighlightFrame repeats this test so that it doesn't
    // address a missing node.
    if (text.empty()) return;
    const uint32_t label = NodeId::homeKeyLabels + k;
    const int textWidth = MontserratMetrics::width(text, font);
    // The label is the second child after an image or glyph, otherwise the first.
    ops.push_back(PatchOp::create(label, std::string(NodeKind::label), box, hasImage ? 1 : 0));
    ops.push_back(PatchOp::setProps(
        label, {intProp(x, std::max((kContentWidth - textWidth) / 2, 0)),
                intProp(y, hasImage ? top + imageHeight + kImageGap : top), intProp(w, textWidth),
                intProp(h, textHeight), colorProp(textColor, color), intProp(fontSize, font)}));
    ops.push_back(PatchOp::setText(label, text));
}

void appendGridMarkers(std::vector<PatchOp>& ops, int count, int current, uint16_t& index) {
    if (count < 2) return;
    // Each ordinary marker takes 4 pixels plus a gap of 6, the current one 14. Three markers give
    // 34, so the column starts at (319 - 34) / 2 = 142; with the middle one current they lie at
    // 142, 152 and 172, and end at 176.
    const int columnHeight = 10 * (count - 1) + 14;
    int top = (319 - columnHeight) / 2;
    for (int g = 0; g < count; ++g) {
        const bool isCurrent = g == current;
        const int height = isCurrent ? 14 : 4;
        const uint32_t id = NodeId::homeGridMarkers + g;
        ops.push_back(PatchOp::create(id, std::string(NodeKind::cont), NodeId::pageRoot, index++));
        ops.push_back(PatchOp::setProps(
            id, {intProp(x, 2), intProp(y, top), intProp(w, 4), intProp(h, height),
                 colorProp(bg, isCurrent ? kCurrentMarker : kOtherMarker), intProp(borderWidth, 0),
                 intProp(radius, 2)}));
        top += height + 6;
    }
}

}  // namespace

uint32_t homeKeyAssetID(int imageGroup, int key) {
    // Numbers the keys through the groups, twelve to a group. The first twelve slots get 16 to 27;
    // later ones jump to 64 and up, so key 3 of group 1 is slot 15 and asset 67.
    const int slot = homeKeyCount * imageGroup + key;
    return static_cast<uint32_t>(slot <= 11 ? slot + 16 : slot + 52);
}

std::string homeKeyLabel(const std::string& label) {
    return foldedPrefix(label, kLabelCharacters);
}

std::array<std::vector<PatchOp>, 3> homeGrid(const HomeGridPage& page, const std::string& clockText,
                                             const PageIndicator& indicator, int imageGroup,
                                             bool drawsGridSelector) {
    std::array<std::vector<PatchOp>, 3> lists;
    const bool chromeOn = indicator.drawnByDevice;
    const auto dots = pageDots(indicator, NodeId::homeDots, 2);
    // Each dot is counted as two operations.
    const auto dotCount = static_cast<uint16_t>(dots.size() / 2);

    lists[0] = pageFrameOps();
    if (!chromeOn) {
        for (auto& op : statusBarOps(NodeId::homeClock, NodeId::homeUsb, 0, clockText))
            lists[0].push_back(std::move(op));
    }
    lists[0].insert(lists[0].end(), dots.begin(), dots.end());

    // The first child index for keys comes after the dots and, when drawn here, the two status bar
    // nodes: three dots with a status bar start the keys at 5.
    uint16_t index = chromeOn ? dotCount : static_cast<uint16_t>(dotCount + 2);
    // Surplus keys are ignored, which keeps k within the id and asset ranges.
    const int keyCount = std::min<int>(static_cast<int>(page.keys.size()), homeKeyCount);
    for (int k = 0; k < keyCount; ++k) {
        const HomeKey& key = page.keys[static_cast<size_t>(k)];
        // A gap uses no child index, but the keys after it keep their places: with key 1
        // unassigned, key 2 is still node 202.
        if (!key.assigned) continue;
        appendKey(lists[k < kKeysPerList ? 1 : 2], k, key, index++, imageGroup);
    }
    if (drawsGridSelector) appendGridMarkers(lists[2], page.gridCount, page.currentGrid, index);
    return lists;
}

// Takes the state from active, not from button.isActive, so a press can be shown on a key that
// isn't latched. It assumes the key was drawn by homeGrid with the same label and face, since
// those decide which nodes exist. Positions and text are left alone, and a bitmap needs no
// recolouring.
Frame keyHighlightFrame(int key, const HomeKey& button, bool active, uint16_t seq) {
    const uint32_t color = labelColor(button, active);
    std::vector<PatchOp> ops{
        PatchOp::setProps(NodeId::homeKeys + key, keyBoxStyle(button, active))};
    if (!homeKeyLabel(button.label).empty())
        ops.push_back(
            PatchOp::setProps(NodeId::homeKeyLabels + key, {colorProp(PropKey::textColor, color)}));
    if (button.face == HomeKey::Face::icon)
        ops.push_back(
            PatchOp::setProps(NodeId::homeKeyImages + key, {colorProp(PropKey::textColor, color)}));
    return Frame{seq, PatchPayload{std::move(ops)}};
}

}  // namespace tarn::ScreenBuilder
