#pragma once
// A notification shown over the page: a bordered box near the top with a
// bell and one line at size 18, or up to two wrapped lines at 14. The text
// is cleaned to what the device font can draw first; a text with nothing
// drawable left makes no toast. ToastTouchFilter keeps touches that begin on
// the toast away from the page below and turns a tap on it into a dismissal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/message_type.h"
#include "link/patch_op.h"

namespace tarn {

struct NotificationToast {
    static constexpr int maxLineWidth = 372;
    static constexpr size_t maxCharacters = 120;

    std::vector<std::string> lines;  // one or two, none empty
    int fontSize = 18;               // 18 for one line that fits at 18, else 14

    // The toast for the text, or none when nothing drawable is left of it.
    static std::optional<NotificationToast> make(std::string_view text);

    // One line of at most 120 characters that the size-14 font can draw,
    // with single spaces between words.
    static std::string normalize(std::string_view text);
    // Greedy word wrap into at most maxLines lines of at most maxWidth
    // pixels; a word wider than a line is cut, and text that does not fit
    // ends the last line with "...".
    static std::vector<std::string> wrap(std::string_view text, int fontSize, int maxWidth,
                                         size_t maxLines);
    // The text shortened, last characters first, until it and the suffix fit,
    // trimmed of spaces and tabs, with the suffix appended.
    static std::string truncate(std::string_view text, std::string_view suffix, int fontSize,
                                int maxWidth);
    // The text without the scalars the size-14 font has no glyph for.
    static std::string dropUndrawable(std::string_view text);

    // The operations that put the toast on the page as node 9000 at the child
    // index of the page root, removing a toast already there first.
    static std::vector<PatchOp> patches(uint16_t index, bool replacing,
                                        const std::vector<std::string>& lines, int fontSize);
    std::vector<PatchOp> patches(uint16_t index, bool replacing) const {
        return patches(index, replacing, lines, fontSize);
    }

    // The box's height: 44 for one line, 60 for two.
    static int height(size_t lineCount) { return lineCount > 1 ? 60 : 44; }
    int height() const { return height(lines.size()); }

    bool operator==(const NotificationToast&) const = default;
};

// Where the toast lies on the panel.
struct ToastFrame {
    int x = 24;
    int y = 34;
    int w = 432;
    int h = 44;

    static ToastFrame of(const NotificationToast& toast) { return {24, 34, 432, toast.height()}; }
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const ToastFrame&) const = default;
};

// The page root's children as the operations sent for the page on show leave
// them: how many there are, and whether the toast is among them. The toast
// goes last, so it is drawn on top.
struct PageRootChildren {
    int count = 0;
    bool hasToast = false;

    // Follows one patch of the page on show: its creations under the root,
    // the toast's removal, or the root's removal with the whole page.
    void follow(const std::vector<PatchOp>& ops);
    // Where a toast goes, replacing the one there.
    uint16_t toastIndex() const {
        return static_cast<uint16_t>(count - (hasToast && count > 0 ? 1 : 0));
    }
    bool operator==(const PageRootChildren&) const = default;
};

struct ToastTouchFilter {
    enum class Outcome { pass, swallow, tap };

    // True while a touch that began on the toast goes on.
    bool isTracking = false;

    // frame: where the toast is, none while no toast is on the device.
    Outcome handle(TouchPhase phase, int x, int y, const std::optional<ToastFrame>& frame);
};

}  // namespace tarn
