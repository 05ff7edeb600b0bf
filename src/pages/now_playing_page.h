#pragma once
// The Now Playing page: the cover as a full-screen backdrop (image asset 2)
// or a placeholder box, title, artist, a progress bar with elapsed and
// remaining time, three transport keys, the page dots and a volume row for
// the default output. The whole page, the frames that change the parts that
// move, and the hit tests that map touches to seeking, volume and transport.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame.h"
#include "link/patch_op.h"
#include "pages/device_icon.h"
#include "pages/now_playing_state.h"
#include "pages/page_indicator.h"
#include "pages/page_vocabulary.h"

namespace tarn {

namespace NodeId {
inline constexpr uint32_t nowPlayingTitle = 801;
inline constexpr uint32_t nowPlayingArtist = 802;
inline constexpr uint32_t nowPlayingProgress = 803;
inline constexpr uint32_t nowPlayingElapsed = 804;
inline constexpr uint32_t nowPlayingRemaining = 805;
inline constexpr uint32_t nowPlayingScrubKnob = 806;
inline constexpr uint32_t nowPlayingClock = 810;
inline constexpr uint32_t nowPlayingUsb = 811;
inline constexpr uint32_t nowPlayingArtworkBox = 812;
inline constexpr uint32_t nowPlayingPlaceholder = 813;
inline constexpr uint32_t nowPlayingTrack = 814;
inline constexpr uint32_t nowPlayingBackdrop = 815;
// The transport keys; each key's glyph label is its id + 10.
inline constexpr uint32_t nowPlayingPrevious = 820;
inline constexpr uint32_t nowPlayingPlayPause = 821;
inline constexpr uint32_t nowPlayingNext = 822;
inline constexpr uint32_t nowPlayingDots = 850;
inline constexpr uint32_t volumeGlyph = 870;
inline constexpr uint32_t volumeTrack = 871;
inline constexpr uint32_t volumeFill = 872;
inline constexpr uint32_t volumeKnob = 873;
inline constexpr uint32_t volumeText = 874;
inline constexpr uint32_t volumeNoControl = 875;
}  // namespace NodeId

// Where the page's controls lie and where its touches count.
namespace NowPlayingGeometry {
// Previous, play or pause, and next, in the order of MediaControl.
inline constexpr PanelRect transportKeys[] = {
    {228, 176, 60, 60}, {296, 176, 96, 60}, {400, 176, 68, 60}};
// A press here scrubs the seek bar.
inline constexpr PanelRect seekBand{214, 110, 266, 58};
// The volume row: the mute glyph left of volumeTrackStart, the track after it.
inline constexpr PanelRect volumeBand{214, 244, 266, 48};
inline constexpr int volumeTrackStart = 256;
// From the seek band down to the volume row: the device starts no swipe
// where a drag may begin.
inline constexpr PanelRect swipeGuard{seekBand.x, seekBand.y, kPanelWidth - seekBand.x,
                                      volumeBand.bottom() - seekBand.y};
}  // namespace NowPlayingGeometry

namespace ScreenBuilder {

inline constexpr uint32_t backdropAsset = 2;

// What a touch on the volume row asks for.
struct VolumeTouch {
    enum class Kind { setLevel, toggleMute };
    Kind kind = Kind::toggleMute;
    int percent = 0;  // for setLevel

    static VolumeTouch setLevel(int percent) { return {Kind::setLevel, percent}; }
    static VolumeTouch toggleMute() { return {Kind::toggleMute, 0}; }
    bool operator==(const VolumeTouch&) const = default;
};

// Width of the progress fill: 1 to 240 px, 1 without a duration.
int progressWidth(const NowPlayingState& state);
// "-" and the time left, never below 0:00.
std::string remainingText(const NowPlayingState& state);
// mute when muted or at 0, volumeMax without a level, volumeMid below 50.
DeviceIcon volumeGlyph(std::optional<int> level, bool isMuted);
// "No volume control", and on a second line the output name folded and
// shortened (with the ellipsis the font can draw) to less than 209 px at 14.
std::string noVolumeControlText(std::string_view outputName);

// The whole page. The page leaves out its status bar (clock 810, USB 811)
// and its dots when the indicator says the device draws the chrome; without
// a volume snapshot it has no volume row.
std::vector<PatchOp> nowPlayingPage(const NowPlayingState& state, const std::string& clockText,
                                    const PageIndicator& indicator,
                                    const std::optional<VolumeSnapshot>& volume);
// Texts, colours, artwork visibility, progress and play/pause glyph of the
// page on show, for a new state.
Frame nowPlayingUpdate(const NowPlayingState& state, uint16_t seq, const PageIndicator& indicator);
// Fill width, elapsed text and remaining text.
std::vector<PatchOp> progressOps(const NowPlayingState& state);
// The bar, the knob (shown) and both times as if the position were fraction
// (clamped to 0...1) of the duration.
Frame scrubFrame(const NowPlayingState& state, uint16_t seq, double fraction);
// The end of a scrub: the progress operations and the knob hidden again, as
// the page shows it outside a scrub.
std::vector<PatchOp> scrubEndOps(const NowPlayingState& state);
// The volume row brought up to date; state gives the accent.
Frame volumeRowFrame(std::optional<int> level, bool isMuted, std::string_view outputName,
                     const NowPlayingState& state, uint16_t seq);

// The seek bar's fraction under a touch in its band, else none.
std::optional<double> seekFraction(uint16_t x, uint16_t y);
// The seek bar's fraction at x, wherever the finger has moved since.
double seekFractionAlong(uint16_t x);
// The volume percent for a touch at x on the volume track.
int volumePercent(uint16_t x);
// The mute glyph toggles mute (also without a level); the track sets the
// level only when the output has one.
std::optional<VolumeTouch> volumeRowTouch(uint16_t x, uint16_t y, std::optional<int> level);
std::optional<MediaControl> transportButtonAt(uint16_t x, uint16_t y);

}  // namespace ScreenBuilder
}  // namespace tarn
