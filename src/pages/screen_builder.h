#pragma once
// Pure functions that turn app state into patch operations and patch frames
// for the built-in pages. Nothing here sends, reads the device or keeps state,
// beyond the two date formatters and the USB glyph width made on first use.
// Frame builders take their sequence number from the caller.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame.h"
#include "link/patch_op.h"
#include "pages/date_formatter.h"
#include "pages/page_indicator.h"

namespace tarn {

// Consecutive slices of at most size elements, in order; size must be positive.
template <typename T>
std::vector<std::vector<T>> chunked(std::span<const T> items, size_t size) {
    std::vector<std::vector<T>> out;
    for (size_t start = 0; start < items.size(); start += size) {
        auto slice = items.subspan(start, std::min(size, items.size() - start));
        out.emplace_back(slice.begin(), slice.end());
    }
    return out;
}

template <typename T>
std::vector<std::vector<T>> chunked(const std::vector<T>& items, size_t size) {
    return chunked(std::span<const T>(items), size);
}

namespace ScreenBuilder {

inline constexpr size_t maxOpsPerBatch = 50;
inline constexpr size_t maxFramedBytesPerBatch = 6000;
// A first patch of at most this many operations takes the page's removal in front.
inline constexpr size_t maxOpsForMergedRemoval = 63;

// "h:mm a": the clock texts of status bars, clock frames and the idle pages.
const DateFormatter& timeFormatter();
// "EEEE, MMM d": the date line, shown upper-cased.
const DateFormatter& dateFormatter();
// Width of the usb icon's glyph at font size 14.
int usbGlyphWidth();

// The three operations that start every whole page: the root's background and
// the page root 100 covering the panel.
std::vector<PatchOp> pageFrameOps();
// A page's own status bar: its clock label (the caller's text) at the left and
// the USB glyph right-aligned to x 468, as children index and index + 1 of the
// page root. Pages leave it out while the device draws the chrome.
std::vector<PatchOp> statusBarOps(uint32_t clockID, uint32_t usbID, uint16_t index,
                                  const std::string& clockText);

// A "label" node: create, props (geometry, text colour, font size), text.
struct LabelSpec {
    uint32_t id;
    uint32_t parent;
    uint16_t index;
    int x, y, w, h;
    uint32_t color;
    int size;
};
void addLabel(std::vector<PatchOp>& ops, const LabelSpec& spec, std::string text);

// The indicator's dots as "cont" nodes under the page root, ids from base and
// child indices from firstIndex; nothing when no dots show.
std::vector<PatchOp> pageDots(const PageIndicator& indicator, uint32_t base, uint16_t firstIndex);

// Cuts the operations, in order, into batches of at most 50 that each fit a
// patch frame of at most 6000 bytes on the wire (encoded, COBS-framed, with
// its delimiter). An operation too large on its own, or one that cannot be
// encoded at all, still gets a batch of its own.
std::vector<std::vector<PatchOp>> patchBatches(std::span<const PatchOp> ops);
// Bytes a patch frame of these operations takes on the wire; none when it
// cannot be encoded.
std::optional<size_t> framedPatchSize(std::span<const PatchOp> ops);

// The text as the device can draw it within maxWidth pixels at the font size:
// folded, and shortened with an ellipsis ("...", where the font lacks the
// ellipsis glyph) when it does not fit. Empty when nothing fits.
std::string textFit(std::string_view text, int fontSize, int maxWidth);
// The ellipsis that shortened texts end in at the font size: "\u2026", or "..."
// where the font has no glyph for it (the device font has none).
std::string_view ellipsis(int fontSize);
// The text cut one character at a time, never below one, until it and the
// ellipsis fit within maxWidth at the font size, then the ellipsis. Unlike
// textFit it always cuts and neither folds nor trims.
std::string shortenedWithEllipsis(std::string_view text, int fontSize, int maxWidth);

// The first count user-perceived characters (grapheme clusters) of the text.
std::string firstCharacters(std::string_view text, size_t count);
// The first count characters of the text folded for the device font, as
// fixed-width labels show it.
std::string foldedPrefix(std::string_view text, size_t count);
// Line height of the device font at the size.
int lineHeight(int fontSize);

// The frames that replace the device's page with the one these frames build:
// node 100 is removed first, inside the first patch when the device holds a
// built-in page and that patch has room, else in a frame of its own with seq.
std::vector<Frame> pageReplacementFrames(std::vector<Frame> frames, uint16_t seq,
                                         bool holdsBuiltInPage);

}  // namespace ScreenBuilder
}  // namespace tarn
