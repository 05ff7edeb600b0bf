/*
 * Checks how a toast's text is cleaned, fitted and drawn, and which touches the toast takes from
 * the page beneath. Text runs from normalize through make, which picks the font size and lines, to
 * patches, which turns them into nodes; wrap and truncate are also called directly for their
 * limits. Expected widths come from the font metrics, while positions and heights are literal
 * pixels. ToastTouchFilter carries state between calls, so its steps are fed in order to one
 * filter per case.
 */
#include "pages/notification_toast.h"

#include <gtest/gtest.h>

#include "emulated_panel.h"
#include "pages/calculator_state.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

int toastWidth(std::string_view text, int size) {
    return MontserratMetrics::width(text, size);
}

// Words of the text until it is wider than `pixels` at the size.
std::string wordsWiderThan(int pixels, int size) {
    // The list is cycled by `i % 8`, so that number must match the count of words. The text has no
    // space at either end, and without its last word it would still fit in `pixels`.
    const char* kWords[] = {"the", "build", "finished", "with", "two", "warnings", "and", "one"};
    std::string text;
    for (size_t i = 0; toastWidth(text, size) <= pixels; ++i)
        text += (text.empty() ? "" : " ") + std::string(kWords[i % 8]);
    return text;
}

// Whitespace runs shrink to one space and the ends are trimmed. "Build", emoji, "done" has a space
// on each side of the emoji, so the emoji must go before the spaces are merged, or two would
// remain. Length stops at 120 characters.
TEST(NotificationToast, NormalizesToOneDrawableLine) {
    struct Case {
        std::string text;
        std::string clean;
    };
    const Case kCases[] = {
        {"Hello", "Hello"},
        {"  \n\r\n \t ", ""},
        {"\U0001F600\U0001F389", ""},
        {"Hello\nworld", "Hello world"},
        {"Hello\n\n\nworld", "Hello world"},
        {"a   b", "a b"},
        {"a \t b\tc", "a b c"},
        {"Caf\u00E9 d\u00E9j\u00E0 vu", "Cafe deja vu"},
        {"Build \U0001F600 done", "Build done"},
        {" \U0001F600 lead", "lead"},
        {std::string(130, 'x'), std::string(120, 'x')},
    };
    for (const auto& c : kCases) EXPECT_EQ(NotificationToast::normalize(c.text), c.clean) << c.text;
    // Text with nothing left to draw gives no toast instead of an empty box.
    EXPECT_EQ(NotificationToast::make("  \n "), std::nullopt);
    EXPECT_EQ(NotificationToast::make("\U0001F600"), std::nullopt);
    // No space takes the place of a dropped character, so its neighbours join up.
    EXPECT_EQ(NotificationToast::dropUndrawable("a\U0001F600b"), "ab");
}

TEST(NotificationToast, ChoosesOneLineAtEighteenOrWrapsAtFourteen) {
    const auto hello = NotificationToast::make("Hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(*hello, (NotificationToast{{"Hello"}, 18}));
    EXPECT_EQ(hello->height(), 44);

    // Too wide at 18, narrow enough at 14.
    std::string medium = wordsWiderThan(372, 18);
    // Guards the sample, not the toast: if one added word made the text too wide even at 14, the
    // next check would be testing wrapping instead.
    ASSERT_LE(toastWidth(medium, 14), 372) << medium;
    EXPECT_EQ(NotificationToast::make(medium), (NotificationToast{{medium}, 14}));

    // Needs more than two lines at 14: the second line ends in "..." and the rest is lost.
    const std::string longText = wordsWiderThan(3 * 372, 14);
    const auto wrapped = NotificationToast::make(longText);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->fontSize, 14);
    ASSERT_EQ(wrapped->lines.size(), 2u);
    EXPECT_EQ(wrapped->height(), 60);
    EXPECT_TRUE(wrapped->lines[1].ends_with("...")) << wrapped->lines[1];
    // The fourth character from the end stands just before the dots; the cut must not leave a
    // space there.
    EXPECT_NE(wrapped->lines[1][wrapped->lines[1].size() - 4], ' ');
    for (const auto& line : wrapped->lines) EXPECT_LE(toastWidth(line, 14), 372) << line;
    // The first line breaks between words, and the space at the break belongs to neither line.
    EXPECT_TRUE(longText.starts_with(wrapped->lines[0] + " "));
}

TEST(NotificationToast, CutsAWordWiderThanALine) {
    const std::string word(30, 'W');  // wider than one line, narrower than two
    ASSERT_GT(toastWidth(word, 14), 372);
    // Each line can waste up to almost one letter at its end, so the word has to stay 60 pixels
    // below the full 744 to fit in two lines without dots.
    ASSERT_LE(toastWidth(word, 14), 2 * 372 - 60);
    auto lines = NotificationToast::wrap(word, 14, 372, 2);
    ASSERT_EQ(lines.size(), 2u);
    // A word cut in the middle gains no hyphen and loses no letter.
    EXPECT_EQ(lines[0] + lines[1], word);
    EXPECT_LE(toastWidth(lines[0], 14), 372);
    EXPECT_GT(toastWidth(lines[0] + "W", 14), 372);  // the longest beginning that fits

    // 30 letters are wider than 372, so 80 take more than 990 pixels and overflow both lines.
    lines = NotificationToast::wrap(std::string(80, 'W'), 14, 372, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::string(lines[1].size() - 3, 'W') + "...");
    EXPECT_LE(toastWidth(lines[1], 14), 372);

    // The suffix counts towards the limit and is kept even when there is no text. In the next two
    // calls the result is exactly as wide as the limit, which still fits.
    EXPECT_EQ(NotificationToast::truncate("", "...", 14, 372), "...");
    EXPECT_EQ(NotificationToast::truncate("ab cd", "", 14, toastWidth("ab c", 14)), "ab c");
    EXPECT_EQ(NotificationToast::truncate("ab cd", "!", 14, toastWidth("ab!", 14)), "ab!");
}

TEST(NotificationToast, BuildsItsNodes) {
    // The 5 becomes the toast's position among the children of node 100; false means no earlier
    // toast has to be removed first.
    const auto one = NotificationToast::make("Hello")->patches(5, false);
    const int helloWidth = toastWidth("Hello", 18);
    const int bellWidth = toastWidth("\uF0F3", 18);
    // Pins the literal 16 used as the bell's width below.
    EXPECT_EQ(bellWidth, 16);
    EXPECT_EQ(
        one,
        (std::vector<PatchOp>{
            PatchOp::create(9000, "cont", 100, 5),
            PatchOp::setProps(
                9000, {intProp("x", 24), intProp("y", 34), intProp("w", 432), intProp("h", 44),
                       colorProp("bg", 0x15171A), colorProp("borderColor", 0xFFB020),
                       intProp("borderWidth", 2), intProp("radius", 8)}),
            PatchOp::create(9001, "label", 9000, 0),
            PatchOp::setProps(
                9001, {intProp("x", 14), intProp("y", 9), intProp("w", 16), intProp("h", 21),
                       colorProp("textColor", 0xFFB020), intProp("fontSize", 18)}),
            PatchOp::setText(9001, "\uF0F3"),
            PatchOp::create(9002, "label", 9000, 1),
            PatchOp::setProps(9002, {intProp("x", 44 + (372 - helloWidth) / 2), intProp("y", 9),
                                     intProp("w", helloWidth), intProp("h", 21),
                                     colorProp("textColor", 0xF2F4F6), intProp("fontSize", 18)}),
            PatchOp::setText(9002, "Hello"),
        }));

    struct Case {
        std::vector<std::string> lines;
        int fontSize;
        std::vector<int> ys;
        int bellY;
    };
    const Case kCases[] = {
        {{"Hello"}, 18, {9}, 9},
        {{"Hello"}, 14, {12}, 9},
        {{"Hello", "world"}, 14, {10, 30}, 17},
    };
    for (const auto& c : kCases) {
        const auto ops = NotificationToast::patches(3, true, c.lines, c.fontSize);
        // The old toast has to go before the same ids are created again.
        EXPECT_EQ(ops.front(), PatchOp::remove(9000));
        EmulatedPanel panel;
        panel.apply(ScreenBuilder::calculatorPage({}, "9:41 AM", {.count = 3, .active = 2}));
        panel.apply(ops);
        EXPECT_TRUE(panel.refusals.empty());
        const NodeTree& tree = panel.tree();
        EXPECT_EQ(tree.find(9001)->props.at("y"), PropValue::int32(c.bellY));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // Text lines take ids from 9002 upwards; 9001 is the bell.
            const auto* line = tree.find(static_cast<uint32_t>(9002 + i));
            EXPECT_EQ(line->text, c.lines[i]);
            EXPECT_EQ(line->props.at("y"), PropValue::int32(c.ys[i]));
            EXPECT_EQ(line->props.at("h"), PropValue::int32(c.fontSize == 18 ? 21 : 16));
        }
        EXPECT_EQ(tree.find(9000)->props.at("h"), PropValue::int32(c.lines.size() == 1 ? 44 : 60));
    }
}

// The down event decides who owns a touch, and later phases follow that decision wherever the
// finger goes. Release yields a tap even off the toast; cancel ends the touch without one.
TEST(ToastTouchFilter, KeepsTouchesThatBeginOnTheToast) {
    using Outcome = ToastTouchFilter::Outcome;
    struct Step {
        TouchPhase phase;
        int x, y;
        Outcome outcome;
    };
    // Right and bottom edges are exclusive: x runs from 24 to 24 + 432 - 1 = 455 and y from 34 to
    // 93. A one-line toast ends at y 77.
    const std::optional<ToastFrame> twoLines = ToastFrame{24, 34, 432, 60};
    struct Case {
        const char* name;
        std::optional<ToastFrame> frame;
        std::vector<Step> steps;
    };
    const Case kCases[] = {
        {"tap on the toast, released elsewhere",
         twoLines,
         {{TouchPhase::down, 24, 34, Outcome::swallow},
          {TouchPhase::move, 300, 300, Outcome::swallow},
          {TouchPhase::up, 300, 300, Outcome::tap},
          {TouchPhase::move, 30, 40, Outcome::pass}}},
        {"down beside the toast, moved over it",
         twoLines,
         {{TouchPhase::down, 23, 40, Outcome::pass},
          {TouchPhase::move, 100, 40, Outcome::pass},
          {TouchPhase::up, 100, 40, Outcome::pass}}},
        {"edges",
         twoLines,
         {{TouchPhase::down, 456, 40, Outcome::pass},
          {TouchPhase::down, 455, 93, Outcome::swallow},
          {TouchPhase::cancel, 0, 0, Outcome::swallow},
          {TouchPhase::cancel, 0, 0, Outcome::pass},
          {TouchPhase::down, 100, 94, Outcome::pass}}},
        {"one-line toast",
         ToastFrame{24, 34, 432, 44},
         {{TouchPhase::down, 100, 78, Outcome::pass}}},
        {"no toast",
         std::nullopt,
         {{TouchPhase::down, 100, 40, Outcome::pass}, {TouchPhase::up, 100, 40, Outcome::pass}}},
    };
    for (const auto& c : kCases) {
        // A new filter for each case, since a touch left open would change the outcome of the next
        // one.
        ToastTouchFilter filter;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(filter.handle(s.phase, s.x, s.y, c.frame), s.outcome)
                << c.name << " step " << i;
        }
    }
    ToastTouchFilter filter;
    filter.handle(TouchPhase::down, 100, 40, twoLines);
    EXPECT_TRUE(filter.isTracking);
    // The toast went away meanwhile: the touch that began on it is still kept.
    EXPECT_EQ(filter.handle(TouchPhase::up, 100, 40, std::nullopt), Outcome::tap);
    EXPECT_FALSE(filter.isTracking);
    EXPECT_EQ(ToastFrame::of(*NotificationToast::make("Hello")), (ToastFrame{24, 34, 432, 44}));
}

}  // namespace
}  // namespace tarn
