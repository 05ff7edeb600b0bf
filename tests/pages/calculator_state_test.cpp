/*
 * Presses space-separated key names into a calculator state and checks what comes out of it, then
 * checks how the page shows that state. The first tests look at the state alone: display text,
 * expression, stored operands, the two kinds of error and the mapping from touch points to keys.
 * The page tests build the patch lists from a pressed or hand-filled state, and one replays them
 * into a node tree to read back the result. The display string in the state is the full result,
 * and shortening it to the panel's room happens only when the page texts are made.
 */
#include "pages/calculator_state.h"

#include <gtest/gtest.h>

#include <sstream>

#include "emulator/node_tree.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

// Keys are split at whitespace, so names such as "DEL" and "+/-" are one press each, while "12"
// would be one unknown key rather than two digits. An empty string presses nothing and returns the
// state as constructed.
CalculatorState pressed(std::string_view keys) {
    CalculatorState state;
    std::istringstream words{std::string(keys)};
    for (std::string key; words >> key;) state.press(key);
    return state;
}

TEST(CalculatorState, PressesGiveTheDisplayAndExpression) {
    struct Case {
        std::string_view keys;
        std::string_view display;
        std::string_view expression;
    };
    // Twelve characters is the typing limit and the decimal point counts: eleven digits and "."
    // still fit, a thirteenth key is dropped. Results aren't held to it, as the 24-digit square
    // shows. DEL after "=" edits the result, so 15 becomes 1, and "5 +/- DEL" falls back to "0",
    // not to a lone minus. Percent divides by 100 whatever the pending sum, so 2 + 5 % is 2.05. In
    // the last case -0.000000001 % is -0.00000000001, which rounds to zero but keeps its sign.
    const Case kCases[] = {
        {"", "0", ""},
        {"1 2 + 3 =", "15", "12 + 3 ="},
        {"1 + 2 +", "3", "3 +"},
        {"2 / 3 =", "0.66666667", "2 / 3 ="},
        {"5 %", "0.05", ""},
        {"8 / 0 =", "Error", "Cannot divide by 0"},
        {"8 / 0 = 7", "7", ""},
        {"8 / 0 +", "Error", "Cannot divide by 0"},
        {"8 / 0 = +", "0", "0 +"},  // the operator acts on the fresh state
        {"9 / 0 = + 1 =", "1", "0 + 1 ="},
        {"1 2 3 4 5 6 7 8 9 0 1 2", "123456789012", ""},
        {"1 2 3 4 5 6 7 8 9 0 1 2 3", "123456789012", ""},
        {"1 2 3 4 5 6 7 8 9 0 1 .", "12345678901.", ""},
        {"1 . 5 .", "1.5", ""},
        {". 5", "0.5", ""},
        {"0 0 7", "7", ""},
        {"5 +/-", "-5", ""},
        {"5 +/- DEL", "0", ""},
        {"5 +/- +/-", "5", ""},
        {"+/-", "0", ""},
        {"1 2 + DEL", "12", "12 +"},
        {"1 2 + 3 = DEL", "1", "12 + 3 ="},
        {"1 2 DEL DEL DEL", "0", ""},
        {"3 x 4 - 5 =", "7", "12 - 5 ="},
        {"3 x + 4 =", "7", "3 + 4 ="},  // a second operator swaps the first
        {"1 0 - 2 5 =", "-15", "10 - 25 ="},
        {"0 . 1 + 0 . 2 =", "0.3", "0.1 + 0.2 ="},
        {"1 + 2 = =", "3", "1 + 2 ="},
        {"1 + 2 = + 3 =", "6", "3 + 3 ="},
        {"2 + 5 % =", "2.05", "2 + 0.05 ="},
        {"7 AC", "0", ""},
        {"1 ? 2", "12", ""},
        // A result is stored whole; the display rounds it.
        {"1 / 3 x 3 =", "1", "0.33333333 x 3 ="},
        {"9 9 9 9 9 9 9 9 9 9 9 9 x =", "999999999998000000000001",
         "999999999999 x 999999999999 ="},
        {"0 . 0 0 0 0 0 0 0 0 1 +/- %", "-0", ""},
    };
    for (const auto& c : kCases) {
        const CalculatorState state = pressed(c.keys);
        EXPECT_EQ(state.display, c.display) << c.keys;
        EXPECT_EQ(state.expression, c.expression) << c.keys;
    }
}

TEST(CalculatorState, KeepsTheOperandsAndErrorState) {
    CalculatorState state = pressed("1 / 3 =");
    ASSERT_TRUE(state.accumulator.has_value());
    // The accumulator keeps far more digits than the eight decimals on the display; that is why 1
    // / 3 x 3 shows 1 and not 0.99999999.
    EXPECT_EQ(state.accumulator->exactText(), "0.33333333333333333333333333333333333333");
    EXPECT_EQ(state.pendingOperation, std::nullopt);
    EXPECT_TRUE(state.startsNewNumber);

    // An operator key moves the typed number into the accumulator and waits there for the second
    // operand.
    state = pressed("4 x");
    EXPECT_EQ(state.accumulator, Decimal(4));
    EXPECT_EQ(state.pendingOperation, CalculatorState::Operation::multiply);

    // Division by zero drops both the accumulator and the pending operation, so nothing of the
    // failed sum can enter the next one. The comparison after AC covers the whole state, so a
    // field that AC forgot to reset would show up here.
    CalculatorState error = pressed("8 / 0 =");
    EXPECT_TRUE(error.hasError);
    EXPECT_EQ(error.accumulator, std::nullopt);
    EXPECT_EQ(error.pendingOperation, std::nullopt);
    EXPECT_TRUE(error.startsNewNumber);
    error.press("AC");
    EXPECT_EQ(error, CalculatorState());
}

TEST(CalculatorState, AnOverflowShowsErrorUntilTheNextNumber) {
    // 999999999999 squared, again and again, passes 10^165.
    std::string keys;
    // Each "x" first carries out the multiplication that is waiting, so every round adds a factor
    // of almost 10^12, and fifteen rounds would reach about 10^180.
    for (int i = 0; i < 15; ++i) keys += "9 9 9 9 9 9 9 9 9 9 9 9 x ";
    CalculatorState state = pressed(keys);
    EXPECT_EQ(state.display, "Error");
    // Overflow differs from division by zero: the display reads "Error" but the flag stays false,
    // and the expression keeps the operator instead of the "Cannot divide by 0" message.
    EXPECT_FALSE(state.hasError);
    state.press("+");  // "Error" is no number: nothing happens
    EXPECT_EQ(state.expression, "Error x");
    state.press("2");
    EXPECT_EQ(state.display, "2");
}

TEST(CalculatorState, MapsTapsToKeysAndLeavesTheGaps) {
    struct Case {
        int x, y;
        std::optional<int> key;
    };
    // Five columns start at x 9 and repeat every 94 pixels, four rows start at y 112 and repeat
    // every 46. A key covers 86 by 38 pixels, with its first pixel inside and the one after its
    // last outside: key 0 spans x 9 to 94, and 95 is already gap. The index is row times five plus
    // column, so (300, 250) is row 3, column 3, key 18.
    const Case kCases[] = {
        {9, 112, 0},
        {94, 149, 0},
        {95, 112, std::nullopt},
        {103, 112, 1},
        {9, 150, std::nullopt},
        {9, 158, 5},
        {470, 112, 4},
        {471, 112, std::nullopt},
        {470, 287, 19},
        {470, 288, std::nullopt},
        {8, 120, std::nullopt},
        {20, 111, std::nullopt},
        {300, 250, 18},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CalculatorState::keyIndexAt(c.x, c.y), c.key) << c.x << "," << c.y;
    EXPECT_EQ(CalculatorState::keys[18], "=");
}

// Joins the lists in order. The order matters because a node has to be created before later
// operations set its properties or put children in it.
std::vector<PatchOp> flatten(const std::vector<std::vector<PatchOp>>& lists) {
    std::vector<PatchOp> out;
    for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
    return out;
}

TEST(CalculatorPage, BuildsThePanelAndKeypadInThreeLists) {
    const PageIndicator indicator{.count = 3, .active = 1};
    const auto lists = ScreenBuilder::calculatorPage(pressed("1 2 + 3 ="), "9:41 AM", indicator);
    ASSERT_EQ(lists.size(), 3u);
    // In order: three opening operations, two for the panel, three each for the expression and the
    // display, three for each of two status labels, and two for each of three page dots.
    EXPECT_EQ(lists[0].size(), 3u + 2 + 3 + 3 + 6 + 2 * 3);
    EXPECT_EQ(lists[1].size(), 50u);
    EXPECT_EQ(lists[2].size(), 50u);
    EXPECT_EQ(lists[0][4],
              PatchOp::setProps(
                  400, {intProp("x", 8), intProp("y", 36), intProp("w", 464), intProp("h", 68),
                        colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34),
                        intProp("borderWidth", 1), intProp("radius", 8)}));
    // The keys are inserted from child index 3 on, after the panel and the two status labels, so
    // key k is created at index 3 + k.
    EXPECT_EQ(lists[1][0], PatchOp::create(500, "btn", 100, 3));
    // "=" is key 18, "+" key 19; the label centres on the key.
    const auto& keys = lists[2];
    // Every key takes five operations and each list holds ten keys. The third list therefore
    // starts at key 10, and key 18 begins at (18 - 10) * 5 = 40, key 19 at 45.
    EXPECT_EQ(keys[40], PatchOp::create(518, "btn", 100, 21));
    EXPECT_EQ(keys[41],
              PatchOp::setProps(
                  518, {intProp("x", 291), intProp("y", 250), intProp("w", 86), intProp("h", 38),
                        colorProp("bg", 0xFFB020), colorProp("borderColor", 0xFFB020),
                        intProp("borderWidth", 1), intProp("radius", 8)}));
    EXPECT_EQ(keys[45], PatchOp::create(519, "btn", 100, 22));

    NodeTree tree;
    // Applying an operation gives no value on success, so the first one the tree refuses ends the
    // test before the lookups below could dereference a missing node.
    for (const auto& op : flatten(lists)) ASSERT_EQ(tree.apply(op), std::nullopt);
    EXPECT_EQ(tree.find(401)->text, "12 + 3 =");
    EXPECT_EQ(tree.find(402)->text, "15");
    EXPECT_EQ(tree.find(402)->props.at("fontSize"), PropValue::int32(34));
    EXPECT_EQ(tree.find(405)->text, "9:41 AM");
    EXPECT_EQ(tree.find(100)->children.size(), 1u + 2 + 3 + 20);
    struct KeyCase {
        int key;
        const char* text;
        uint32_t bg, textColor;
        int fontSize;
    };
    const KeyCase kKeys[] = {
        {0, "AC", 0x1E2126, 0x9AA3AD, 18},
        {4, "/", 0x2A2008, 0xFFB020, 24},
        {16, "0", 0x15171A, 0xF2F4F6, 24},
        {18, "=", 0xFFB020, 0x0A0B0C, 24},
    };
    for (const auto& k : kKeys) {
        // Key k is node 500 + k and its label 600 + k, a child of the key, so the label's x counts
        // from the key and not from the screen.
        const auto* label = tree.find(600 + k.key);
        EXPECT_EQ(label->text, k.text);
        EXPECT_EQ(label->parent, 500u + k.key);
        EXPECT_EQ(tree.find(500 + k.key)->props.at("bg"), PropValue::color(k.bg)) << k.text;
        EXPECT_EQ(label->props.at("textColor"), PropValue::color(k.textColor)) << k.text;
        EXPECT_EQ(label->props.at("fontSize"), PropValue::int32(k.fontSize)) << k.text;
        // The width is read back from the node, so the check holds for any glyph widths; an odd
        // remainder puts the spare pixel on the right.
        const int w = std::get<int32_t>(label->props.at("w").value);
        EXPECT_EQ(label->props.at("x"), PropValue::int32((86 - w) / 2)) << k.text;
    }
}

TEST(CalculatorPage, ShowsAResultTooLongForItsTwelveCharactersRoundedAndWhole) {
    struct Case {
        std::string display;
        std::string shown;
    };
    // The limit of twelve counts the sign and the point. "1234567.12345678" has room for four
    // decimals, while "-1234567890.123456" would need thirteen characters for even one and loses
    // them all. Rounding can itself add a digit: 99999999999.96 becomes 100000000000, which just
    // fits, but 999999999999.5 becomes a thirteen-digit number and so 1E12.
    const Case kCases[] = {
        // What fits shows as it is.
        {"0", "0"},
        {"-0", "-0"},
        {"15", "15"},
        {"0.66666667", "0.66666667"},
        {"-0.12345678", "-0.12345678"},
        {"123456789012", "123456789012"},
        {"-12345678901", "-12345678901"},
        {"12345678901.", "12345678901."},
        {"Error", "Error"},
        // Longer: fraction digits give way, then scientific notation.
        {"1234567.12345678", "1234567.1235"},
        {"-1234567890.123456", "-1234567890"},
        {"99999999999.96", "100000000000"},
        {"999999999999.5", "1E12"},
        {"1000000000000", "1E12"},
        {"-999999999999", "-1E12"},
        {"12345678777743210988", "1.2345679E19"},
        {"-8999999999991", "-9E12"},
        {"-15" + std::string(119, '0'), "-1.5E120"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ScreenBuilder::calculatorDisplayText(c.display), c.shown) << c.display;

    // The result stays whole, and sums go on from every digit of it.
    struct Pressed {
        std::string_view keys;
        std::string_view display;
        std::string_view shown;
    };
    // The last case shows why only the shown text may be rounded: 1E12 is on the panel, yet
    // subtracting 1 gives exactly 999999999999.
    const Pressed kPressed[] = {
        {"1 2 3 4 5 6 7 8 9 0 1 2 x 9 9 9 9 9 9 9 9 =", "12345678777743210988", "1.2345679E19"},
        {"9 9 9 9 9 9 9 9 9 9 9 9 + 1 =", "1000000000000", "1E12"},
        {"0 - 9 9 9 9 9 9 9 9 9 9 9 9 x 9 =", "-8999999999991", "-9E12"},
        {"9 9 9 9 9 9 9 9 9 9 9 9 + 1 = - 1 =", "999999999999", "999999999999"},
    };
    for (const auto& c : kPressed) {
        const CalculatorState state = pressed(c.keys);
        EXPECT_EQ(state.display, c.display) << c.keys;
        EXPECT_EQ(ScreenBuilder::calculatorDisplayText(state.display), c.shown) << c.keys;
    }
}

TEST(CalculatorPage, ShowsTheExpressionWholeWhereItFitsItsLine) {
    const std::string huge = "1" + std::string(60, '0');
    struct Case {
        std::string expression;
        std::string shown;
    };
    // Long operands stay in full as long as the whole line fits; only the line with two 61-digit
    // numbers switches to 1E60. Text that isn't a sum passes through unchanged.
    const Case kCases[] = {
        {"", ""},
        {"12 + 3 =", "12 + 3 ="},
        {"Cannot divide by 0", "Cannot divide by 0"},
        {"12345678777743210988 x 99999999 =", "12345678777743210988 x 99999999 ="},
        {huge + " x " + huge + " =", "1E60 x 1E60 ="},
    };
    for (const auto& c : kCases) {
        const std::string shown = ScreenBuilder::calculatorExpressionText(c.expression);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(MontserratMetrics::width(shown, 14), 432) << shown;
    }
}

TEST(CalculatorPage, PutsTheShownTextsOnThePanelAndYieldsToTheChrome) {
    CalculatorState state;
    state.display = "-1234567890.123456";
    state.expression = "Cannot divide by 0";
    const auto lists = ScreenBuilder::calculatorPage(
        state, "9:41 AM", {.count = 3, .active = 0, .drawnByDevice = true});
    // With the chrome drawn by the device the status labels and dots are left out, twelve
    // operations fewer than the full first list. Only the panel then precedes the keys, so key 0
    // moves from child index 3 to 1.
    ASSERT_EQ(lists[0].size(), 3u + 2 + 3 + 3);
    EXPECT_EQ(lists[0][7], PatchOp::setText(401, "Cannot divide by 0"));
    EXPECT_EQ(lists[0][10], PatchOp::setText(402, "-1234567890"));
    EXPECT_EQ(lists[1][0], PatchOp::create(500, "btn", 100, 1));
}

}  // namespace
}  // namespace tarn
