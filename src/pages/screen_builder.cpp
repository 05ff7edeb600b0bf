/*
 * Supplies the pieces a page is assembled from and the sizing that fits them into frames. The
 * builders emit a create before the properties and text of the same node, and the page root before
 * anything that hangs below it. patchBatches then cuts such a list by encoding it for real, and
 * pageReplacementFrames puts the removal of the old page ahead of the new one. The text helpers
 * measure with Montserrat metrics, so shortening is settled before a label is sent.
 */
#include "pages/screen_builder.h"

#include <utility>

#include "base/unicode.h"
#include "link/cobs.h"
#include "pages/device_icon.h"
#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"

namespace tarn::ScreenBuilder {
namespace {

constexpr int kStatusBarFontSize = 14;

// On the wire a frame is its COBS encoding followed by the 0x00 delimiter.
size_t framedLength(std::span<const uint8_t> encoded) {
    return Cobs::encode(encoded).size() + 1;
}

bool isTrimmable(const std::string& character) {
    return character == " " || character == "\t";
}

}  // namespace

const DateFormatter& timeFormatter() {
    // Built on the first call and shared by later ones; the initialisation of a local static is
    // thread-safe.
    static const DateFormatter formatter("h:mm a");
    return formatter;
}

const DateFormatter& dateFormatter() {
    static const DateFormatter formatter("EEEE, MMM d");
    return formatter;
}

int usbGlyphWidth() {
    // Measured once, at the font size statusBarOps gives the label, so that the box matches the
    // glyph.
    static const int width =
        MontserratMetrics::width(DeviceIcon(DeviceIcon::usb).glyph(), kStatusBarFontSize);
    return width;
}

std::vector<PatchOp> pageFrameOps() {
    using namespace PropKey;
    return {
        PatchOp::setProps(NodeId::root, {colorProp(bg, Palette::bg)}),
        PatchOp::create(NodeId::pageRoot, std::string(NodeKind::cont), NodeId::root, 0),
        PatchOp::setProps(NodeId::pageRoot, {intProp(x, 0), intProp(y, 0), intProp(w, kPanelWidth),
                                             intProp(h, kPanelHeight), colorProp(bg, Palette::bg),
                                             intProp(borderWidth, 0), intProp(radius, 0)}),
    };
}

// Takes two sibling positions, index and index + 1, so a following node starts at index + 2. The
// USB label's right edge is fixed at 468, which mirrors the clock's 12 px left margin on the 480
// px panel.
std::vector<PatchOp> statusBarOps(uint32_t clockID, uint32_t usbID, uint16_t index,
                                  const std::string& clockText) {
    using namespace PropKey;
    const int usbWidth = usbGlyphWidth();
    return {
        PatchOp::create(clockID, std::string(NodeKind::label), NodeId::pageRoot, index),
        PatchOp::setProps(
            clockID, {intProp(x, 12), intProp(y, 5), intProp(w, 100), intProp(h, 18),
                      colorProp(textColor, Palette::text), intProp(fontSize, kStatusBarFontSize)}),
        PatchOp::setText(clockID, clockText),
        PatchOp::create(usbID, std::string(NodeKind::label), NodeId::pageRoot,
                        static_cast<uint16_t>(index + 1)),
        PatchOp::setProps(
            usbID, {intProp(x, 468 - usbWidth), intProp(y, 5), intProp(w, usbWidth), intProp(h, 18),
                    colorProp(textColor, Palette::accent), intProp(fontSize, kStatusBarFontSize)}),
        PatchOp::setText(usbID, DeviceIcon(DeviceIcon::usb).glyph()),
    };
}

void addLabel(std::vector<PatchOp>& ops, const LabelSpec& s, std::string text) {
    using namespace PropKey;
    ops.push_back(PatchOp::create(s.id, std::string(NodeKind::label), s.parent, s.index));
    ops.push_back(
        PatchOp::setProps(s.id, {intProp(x, s.x), intProp(y, s.y), intProp(w, s.w), intProp(h, s.h),
                                 colorProp(textColor, s.color), intProp(fontSize, s.size)}));
    ops.push_back(PatchOp::setText(s.id, std::move(text)));
}

// Dot i gets id base + i and sibling position firstIndex + i, so the caller keeps up to
// PageIndicator::maxDots ids free from base on. An indicator without dots gives an empty list.
std::vector<PatchOp> pageDots(const PageIndicator& indicator, uint32_t base, uint16_t firstIndex) {
    using namespace PropKey;
    std::vector<PatchOp> ops;
    const auto dots = indicator.dots();
    ops.reserve(dots.size() * 2);
    for (size_t i = 0; i < dots.size(); ++i) {
        const auto& dot = dots[i];
        const auto id = static_cast<uint32_t>(base + i);
        ops.push_back(PatchOp::create(id, std::string(NodeKind::cont), NodeId::pageRoot,
                                      static_cast<uint16_t>(firstIndex + i)));
        ops.push_back(PatchOp::setProps(
            id,
            {intProp(x, dot.x), intProp(y, dot.y), intProp(w, dot.width), intProp(h, dot.height),
             colorProp(bg, dot.isActive ? Palette::accent : Palette::border),
             intProp(borderWidth, 0), intProp(radius, 4)}));
    }
    return ops;
}

std::optional<size_t> framedPatchSize(std::span<const PatchOp> ops) {
    // Measured with sequence number 0, as patchBatches does, and none when the frame cannot be
    // encoded.
    const Frame frame{0, PatchPayload{{ops.begin(), ops.end()}}};
    auto bytes = frame.encode();
    if (!bytes) return std::nullopt;
    return framedLength(*bytes);
}

std::vector<std::vector<PatchOp>> patchBatches(std::span<const PatchOp> ops) {
    std::vector<std::vector<PatchOp>> batches;
    // The candidate is measured in place: the next operation is appended to
    // the current batch and taken back out when the batch would not fit.
    Frame candidate{0, PatchPayload{}};
    // A reference into candidate, so each push below is seen by candidate.encode() without copying
    // the batch.
    auto& current = std::get<PatchPayload>(candidate.p).ops;
    for (const PatchOp& op : ops) {
        current.push_back(op);
        // A lone operation is accepted unmeasured: it cannot be split further, so a batch of one
        // may exceed the byte limit.
        if (current.size() == 1) continue;
        bool fits = false;
        // The count is checked first, which spares an encoding that could not change the outcome.
        // A failed encoding counts as not fitting.
        if (current.size() <= maxOpsPerBatch) {
            auto bytes = candidate.encode();
            fits = bytes && framedLength(*bytes) <= maxFramedBytesPerBatch;
        }
        if (!fits) {
            current.pop_back();
            batches.push_back(std::move(current));
            // A moved-from vector has an unspecified content, so it is cleared before the rejected
            // operation opens the next batch.
            current.clear();
            current.push_back(op);
        }
    }
    if (!current.empty()) batches.push_back(std::move(current));
    return batches;
}

// Folds first, because width and cuts must apply to the characters that are sent. A text that fits
// comes back untrimmed; otherwise characters go from the end until the rest plus the ellipsis
// fits.
std::string textFit(std::string_view text, int fontSize, int maxWidth) {
    if (maxWidth < 1) return {};
    std::string folded = DeviceTextFolding::fold(std::string(text));
    if (MontserratMetrics::width(folded, fontSize) <= maxWidth) return folded;

    const std::string_view shortened = ellipsis(fontSize);
    auto characters = unicode::graphemes(folded);
    // With one character left, dropping it leaves nothing to show.
    while (characters.size() > 1) {
        characters.pop_back();
        // Trimming is done on indices and leaves characters intact for the next round. "Hello
        // World" cut after the space gives "Hello" directly followed by the ellipsis.
        size_t first = 0;
        size_t last = characters.size();
        while (first < last && isTrimmable(characters[first])) ++first;
        while (last > first && isTrimmable(characters[last - 1])) --last;
        std::string candidate;
        for (size_t i = first; i < last; ++i) candidate += characters[i];
        candidate += shortened;
        if (MontserratMetrics::width(candidate, fontSize) <= maxWidth) return candidate;
    }
    // Not even one character with the ellipsis fits, so the caller gets an empty text, unlike with
    // shortenedWithEllipsis.
    return {};
}

std::string firstCharacters(std::string_view text, size_t count) {
    if (text.size() <= count) return std::string(text);  // never more characters than bytes
    std::string out;
    size_t taken = 0;
    for (const auto& character : unicode::graphemes(text)) {
        // Counts graphemes, so a letter with its combining marks is kept or dropped whole.
        if (taken++ == count) break;
        out += character;
    }
    return out;
}

// Folding comes before the cut, so count applies to the folded characters even where folding
// changes their number.
std::string foldedPrefix(std::string_view text, size_t count) {
    return firstCharacters(DeviceTextFolding::fold(std::string(text)), count);
}

int lineHeight(int fontSize) {
    return MontserratMetrics::font(fontSize).data.lineHeight;
}

std::string_view ellipsis(int fontSize) {
    return MontserratMetrics::font(fontSize).lacksGlyph("\u2026") ? "..." : "\u2026";
}

// Appends the ellipsis even when the text already fits, and neither folds nor trims. The last
// character is never dropped, so the result can be wider than maxWidth.
std::string shortenedWithEllipsis(std::string_view text, int fontSize, int maxWidth) {
    const std::string_view mark = ellipsis(fontSize);
    auto characters = unicode::graphemes(std::string(text));
    std::string kept(text);
    while (characters.size() > 1 &&
           MontserratMetrics::width(kept + std::string(mark), fontSize) > maxWidth) {
        characters.pop_back();
        kept.clear();
        for (const auto& character : characters) kept += character;
    }
    return kept + std::string(mark);
}

std::vector<Frame> pageReplacementFrames(std::vector<Frame> frames, uint16_t seq,
                                         bool holdsBuiltInPage) {
    const PatchOp removal = PatchOp::remove(NodeId::pageRoot);
    if (holdsBuiltInPage && !frames.empty()) {
        if (auto* patch = std::get_if<PatchPayload>(&frames.front().p);
            patch && patch->ops.size() <= maxOpsForMergedRemoval) {
            // The removal must lead the operations, since the new page creates the same root id
            // again and a later removal would take the new page away. The merged frame keeps its
            // own sequence number; seq goes unused.
            patch->ops.insert(patch->ops.begin(), removal);
            return frames;
        }
    }
    // Reached without a built-in page on show, with no frames, or when the first frame is no patch
    // or has too many operations to take one more. The removal then travels alone under seq, ahead
    // of the rest.
    frames.insert(frames.begin(), Frame{seq, PatchPayload{{removal}}});
    return frames;
}

}  // namespace tarn::ScreenBuilder
