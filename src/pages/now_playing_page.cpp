#include "pages/now_playing_page.h"

#include <algorithm>
#include <cmath>

#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_ops.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn::ScreenBuilder {
namespace {

using namespace PropKey;
using PageOps::addLabel;
using PageOps::addNode;
using PageOps::placed;

constexpr int kBarWidth = 240;
constexpr int kVolumeTrackWidth = 160;
constexpr uint32_t kArtworkPlaceholderColor = 0x4A525C;
constexpr uint32_t kMutedFill = Palette::textMute;

uint32_t secondaryTextColor(const NowPlayingState& state) {
    return state.hasArtwork ? 0xA9B0B8 : Palette::textMute;
}

uint32_t artistColor(const NowPlayingState& state) {
    return state.hasArtwork ? 0xC9CED4 : Palette::textDim;
}

std::string playPauseGlyph(const NowPlayingState& state) {
    return DeviceIcon(state.isPlaying ? DeviceIcon::pause : DeviceIcon::play).glyph();
}

std::optional<size_t> activeDot(const PageIndicator& indicator) {
    const auto dots = indicator.dots();
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots[i].isActive) return i;
    return std::nullopt;
}

PatchOp activeDotAccent(size_t dot, const NowPlayingState& state) {
    return PatchOp::setProps(static_cast<uint32_t>(NodeId::nowPlayingDots + dot),
                             {colorProp(bg, state.accent)});
}

struct VolumeRow {
    std::optional<int> level;  // clamped to 0...100
    bool isMuted;

    int fillWidth() const { return level && *level > 0 ? *level * kVolumeTrackWidth / 100 : 1; }
    uint32_t fillColor(const NowPlayingState& state) const {
        return isMuted ? kMutedFill : state.accent;
    }
    std::string text() const { return std::to_string(level.value_or(0)) + "%"; }
    int textWidth() const { return std::max(1, MontserratMetrics::width(text(), 14)); }
    std::string glyph() const { return volumeGlyph(level, isMuted).glyph(); }
    int glyphWidth() const { return MontserratMetrics::width(glyph(), 18); }
};

VolumeRow volumeRow(std::optional<int> level, bool isMuted) {
    if (level) level = std::clamp(*level, 0, 100);
    return {level, isMuted};
}

std::vector<PropEntry> volumeGlyphProps(const VolumeRow& row,
                                        std::initializer_list<PropEntry> style = {}) {
    return placed(228, 255, row.glyphWidth(), lineHeight(18), style);
}

std::vector<PropEntry> volumeTextProps(const VolumeRow& row,
                                       std::initializer_list<PropEntry> style = {}) {
    const int width = row.textWidth();
    return placed(468 - width, 257, width, 18, style);
}

}  // namespace

int progressWidth(const NowPlayingState& state) {
    if (!(state.duration > 0)) return 1;
    // Multiplying first keeps a half pixel exact.
    double filled = kBarWidth * state.elapsed / state.duration;
    filled = std::isnan(filled) ? 0 : std::clamp(filled, 0.0, double(kBarWidth));
    return std::max(1, static_cast<int>(std::round(filled)));
}

std::string remainingText(const NowPlayingState& state) {
    return "-" + NowPlayingState::formatTime(std::max(0.0, state.duration - state.elapsed));
}

DeviceIcon volumeGlyph(std::optional<int> level, bool isMuted) {
    if (isMuted) return DeviceIcon::mute;
    if (!level) return DeviceIcon::volumeMax;
    if (*level <= 0) return DeviceIcon::mute;
    return *level < 50 ? DeviceIcon::volumeMid : DeviceIcon::volumeMax;
}

std::string noVolumeControlText(std::string_view outputName) {
    std::string text = "No volume control";
    if (outputName.empty()) return text;
    constexpr int kSize = 14;
    constexpr int kRoom = 208;
    text += "\n";
    // Output names come from the sound server: folded before they are measured.
    const std::string name = DeviceTextFolding::fold(std::string(outputName));
    if (MontserratMetrics::width(name, kSize) <= kRoom) return text + name;

    return text + shortenedWithEllipsis(name, kSize, kRoom);
}

std::vector<PatchOp> nowPlayingPage(const NowPlayingState& state, const std::string& clockText,
                                    const PageIndicator& indicator,
                                    const std::optional<VolumeSnapshot>& volume) {
    const uint32_t page = NodeId::pageRoot;
    const bool chrome = indicator.drawnByDevice;
    const int d = chrome ? 0 : 2;
    auto index = [d](int offset) { return static_cast<uint16_t>(d + offset); };
    const uint32_t t2 = secondaryTextColor(state);
    const int w = progressWidth(state);

    auto ops = pageFrameOps();
    addNode(ops, NodeId::nowPlayingBackdrop, NodeKind::image, page, 0,
            placed(0, 0, kPanelWidth, kPanelHeight,
                   {intProp(assetId, backdropAsset), boolProp(hidden, !state.hasArtwork)}));
    if (!chrome) {
        auto bar = statusBarOps(NodeId::nowPlayingClock, NodeId::nowPlayingUsb, 1, clockText);
        ops.insert(ops.end(), bar.begin(), bar.end());
    }

    addNode(
        ops, NodeId::nowPlayingArtworkBox, NodeKind::cont, page, index(1),
        placed(8, 36, 204, 204,
               {colorProp(bg, Palette::surface), colorProp(borderColor, Palette::border),
                intProp(borderWidth, 1), intProp(radius, 8), boolProp(hidden, state.hasArtwork)}));
    const std::string audio = DeviceIcon(DeviceIcon::audio).glyph();
    const int gw = MontserratMetrics::width(audio, 34);
    const int lh = lineHeight(34);
    addLabel(ops, NodeId::nowPlayingPlaceholder, NodeId::nowPlayingArtworkBox, 0,
             placed((202 - gw) / 2, (202 - lh) / 2, gw, lh,
                    {colorProp(textColor, kArtworkPlaceholderColor), intProp(fontSize, 34)}),
             audio);
    addLabel(ops, NodeId::nowPlayingTitle, page, index(2),
             placed(228, 46, kBarWidth, 30,
                    {colorProp(textColor, Palette::text), intProp(fontSize, 24)}),
             textFit(state.title, 24, kBarWidth));
    addLabel(ops, NodeId::nowPlayingArtist, page, index(3),
             placed(228, 82, kBarWidth, 24,
                    {colorProp(textColor, artistColor(state)), intProp(fontSize, 18)}),
             textFit(state.artist, 18, kBarWidth));
    addNode(ops, NodeId::nowPlayingTrack, NodeKind::cont, page, index(4),
            placed(228, 124, kBarWidth, 6,
                   {colorProp(bg, Palette::border), intProp(borderWidth, 0), intProp(radius, 3)}));
    addNode(ops, NodeId::nowPlayingProgress, NodeKind::cont, page, index(5),
            placed(228, 124, w, 6,
                   {colorProp(bg, state.accent), intProp(borderWidth, 0), intProp(radius, 3)}));
    addLabel(ops, NodeId::nowPlayingElapsed, page, index(6),
             placed(228, 138, 80, 18, {colorProp(textColor, t2), intProp(fontSize, 14)}),
             NowPlayingState::formatTime(state.elapsed));
    addLabel(ops, NodeId::nowPlayingRemaining, page, index(7),
             placed(418, 138, 50, 18, {colorProp(textColor, t2), intProp(fontSize, 14)}),
             remainingText(state));

    struct Key {
        uint32_t id;
        std::string glyph;
    };
    const Key keys[] = {
        {NodeId::nowPlayingPrevious, DeviceIcon(DeviceIcon::prev).glyph()},
        {NodeId::nowPlayingPlayPause, playPauseGlyph(state)},
        {NodeId::nowPlayingNext, DeviceIcon(DeviceIcon::next).glyph()},
    };
    for (int k = 0; k < 3; ++k) {
        const Key& key = keys[k];
        const PanelRect& place = NowPlayingGeometry::transportKeys[k];
        const bool accented = key.id == NodeId::nowPlayingPlayPause;
        const uint32_t fill = accented ? state.accent : Palette::surface;
        const uint32_t edge = accented ? state.accent : Palette::border;
        addNode(ops, key.id, NodeKind::btn, page, index(8 + k),
                placed(place.x, place.y, place.w, place.h,
                       {colorProp(bg, fill), colorProp(borderColor, edge), intProp(borderWidth, 1),
                        intProp(radius, 8)}));
        addLabel(ops, key.id + 10, key.id, 0,
                 placed((place.w - 23) / 2, 16, 24, 27,
                        {colorProp(textColor, accented ? Palette::bg : Palette::text),
                         intProp(fontSize, 24)}),
                 key.glyph);
    }

    auto dots = pageDots(indicator, NodeId::nowPlayingDots, index(11));
    const int dotCount = static_cast<int>(dots.size() / 2);
    ops.insert(ops.end(), dots.begin(), dots.end());
    if (auto active = activeDot(indicator)) ops.push_back(activeDotAccent(*active, state));

    addNode(ops, NodeId::nowPlayingScrubKnob, NodeKind::cont, page, index(dotCount + 11),
            placed(std::min(222 + w, 462), 121, 12, 12,
                   {colorProp(bg, Palette::text), intProp(borderWidth, 0), intProp(radius, 6),
                    boolProp(hidden, true)}));

    if (!volume) return ops;
    const VolumeRow row = volumeRow(volume->level, volume->isMuted);
    uint16_t next = index(dotCount + 12);
    addLabel(ops, NodeId::volumeGlyph, page, next++,
             volumeGlyphProps(row, {colorProp(textColor, Palette::text), intProp(fontSize, 18)}),
             row.glyph());
    if (!row.level) {
        addLabel(ops, NodeId::volumeNoControl, page, next,
                 placed(260, 249, 208, 2 * lineHeight(14),
                        {colorProp(textColor, t2), intProp(fontSize, 14)}),
                 noVolumeControlText(volume->outputName));
        return ops;
    }
    const int fill = row.fillWidth();
    addNode(ops, NodeId::volumeTrack, NodeKind::cont, page, next++,
            placed(260, 263, kVolumeTrackWidth, 6,
                   {colorProp(bg, Palette::border), intProp(borderWidth, 0), intProp(radius, 3)}));
    addNode(
        ops, NodeId::volumeFill, NodeKind::cont, page, next++,
        placed(260, 263, fill, 6,
               {colorProp(bg, row.fillColor(state)), intProp(borderWidth, 0), intProp(radius, 3)}));
    addNode(ops, NodeId::volumeKnob, NodeKind::cont, page, next++,
            placed(fill + 254, 260, 12, 12,
                   {colorProp(bg, Palette::text), intProp(borderWidth, 0), intProp(radius, 6)}));
    addLabel(ops, NodeId::volumeText, page, next,
             volumeTextProps(row, {colorProp(textColor, t2), intProp(fontSize, 14)}), row.text());
    return ops;
}

Frame nowPlayingUpdate(const NowPlayingState& state, uint16_t seq, const PageIndicator& indicator) {
    const uint32_t t2 = secondaryTextColor(state);
    std::vector<PatchOp> ops{
        PatchOp::setText(NodeId::nowPlayingTitle, textFit(state.title, 24, kBarWidth)),
        PatchOp::setText(NodeId::nowPlayingArtist, textFit(state.artist, 18, kBarWidth)),
        PatchOp::setProps(NodeId::nowPlayingBackdrop, {boolProp(hidden, !state.hasArtwork)}),
        PatchOp::setProps(NodeId::nowPlayingArtworkBox, {boolProp(hidden, state.hasArtwork)}),
        PatchOp::setProps(NodeId::nowPlayingArtist, {colorProp(textColor, artistColor(state))}),
        PatchOp::setProps(NodeId::nowPlayingElapsed, {colorProp(textColor, t2)}),
        PatchOp::setProps(NodeId::nowPlayingRemaining, {colorProp(textColor, t2)}),
        PatchOp::setProps(NodeId::nowPlayingProgress, {colorProp(bg, state.accent)}),
        PatchOp::setProps(NodeId::nowPlayingPlayPause,
                          {colorProp(bg, state.accent), colorProp(borderColor, state.accent)}),
    };
    if (auto active = activeDot(indicator)) ops.push_back(activeDotAccent(*active, state));
    auto progress = progressOps(state);
    ops.insert(ops.end(), progress.begin(), progress.end());
    ops.push_back(PatchOp::setText(NodeId::nowPlayingPlayPause + 10, playPauseGlyph(state)));
    return Frame{seq, PatchPayload{std::move(ops)}};
}

std::vector<PatchOp> progressOps(const NowPlayingState& state) {
    return {
        PatchOp::setProps(NodeId::nowPlayingProgress, {intProp(w, progressWidth(state))}),
        PatchOp::setText(NodeId::nowPlayingElapsed, NowPlayingState::formatTime(state.elapsed)),
        PatchOp::setText(NodeId::nowPlayingRemaining, remainingText(state)),
    };
}

Frame scrubFrame(const NowPlayingState& state, uint16_t seq, double fraction) {
    NowPlayingState scrubbed = state;
    scrubbed.elapsed = (std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0)) * state.duration;
    const int width = progressWidth(scrubbed);
    return Frame{seq, PatchPayload{{
                          PatchOp::setProps(NodeId::nowPlayingProgress, {intProp(w, width)}),
                          PatchOp::setProps(NodeId::nowPlayingScrubKnob,
                                            {intProp(x, 222 + std::clamp(width, 0, kBarWidth)),
                                             boolProp(hidden, false)}),
                          PatchOp::setText(NodeId::nowPlayingElapsed,
                                           NowPlayingState::formatTime(scrubbed.elapsed)),
                          PatchOp::setText(NodeId::nowPlayingRemaining, remainingText(scrubbed)),
                      }}};
}

std::vector<PatchOp> scrubEndOps(const NowPlayingState& state) {
    std::vector<PatchOp> ops = progressOps(state);
    ops.push_back(PatchOp::setProps(NodeId::nowPlayingScrubKnob, {boolProp(hidden, true)}));
    return ops;
}

Frame volumeRowFrame(std::optional<int> level, bool isMuted, std::string_view outputName,
                     const NowPlayingState& state, uint16_t seq) {
    const VolumeRow row = volumeRow(level, isMuted);
    std::vector<PatchOp> ops{
        PatchOp::setProps(NodeId::volumeGlyph, volumeGlyphProps(row)),
        PatchOp::setText(NodeId::volumeGlyph, row.glyph()),
    };
    if (!row.level) {
        ops.push_back(PatchOp::setText(NodeId::volumeNoControl, noVolumeControlText(outputName)));
    } else {
        const int fill = row.fillWidth();
        ops.push_back(PatchOp::setProps(NodeId::volumeFill,
                                        {intProp(w, fill), colorProp(bg, row.fillColor(state))}));
        ops.push_back(PatchOp::setProps(NodeId::volumeKnob, {intProp(x, fill + 254)}));
        ops.push_back(PatchOp::setProps(NodeId::volumeText, volumeTextProps(row)));
        ops.push_back(PatchOp::setText(NodeId::volumeText, row.text()));
    }
    return Frame{seq, PatchPayload{std::move(ops)}};
}

std::optional<double> seekFraction(uint16_t x, uint16_t y) {
    if (!NowPlayingGeometry::seekBand.contains(x, y)) return std::nullopt;
    return seekFractionAlong(x);
}

double seekFractionAlong(uint16_t x) {
    return std::clamp((x - 228) / double(kBarWidth), 0.0, 1.0);
}

int volumePercent(uint16_t x) {
    if (x <= 260) return 0;
    // Whole numbers keep the halves exact: 100 / 160 is 5 / 8, rounded half up.
    const int along = std::min(x - 260, kVolumeTrackWidth);
    return (along * 10 + 8) / 16;
}

std::optional<VolumeTouch> volumeRowTouch(uint16_t x, uint16_t y, std::optional<int> level) {
    using NowPlayingGeometry::volumeBand;
    // A finger past the panel's edge still sets the highest level.
    if (y < volumeBand.y || y >= volumeBand.bottom() || x < volumeBand.x) return std::nullopt;
    if (x < NowPlayingGeometry::volumeTrackStart) return VolumeTouch::toggleMute();
    if (!level) return std::nullopt;
    return VolumeTouch::setLevel(volumePercent(x));
}

std::optional<MediaControl> transportButtonAt(uint16_t x, uint16_t y) {
    for (int k = 0; k < 3; ++k)
        if (NowPlayingGeometry::transportKeys[k].contains(x, y))
            return static_cast<MediaControl>(k);
    return std::nullopt;
}

}  // namespace tarn::ScreenBuilder
