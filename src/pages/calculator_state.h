#pragma once
// The calculator page: what it shows and the arithmetic behind its 20 keys,
// in decimal so that 0.1 + 0.2 shows 0.3. A key press never fails: division
// by zero puts the calculator in its error state, which the next key clears,
// and a key that makes no sense at the moment does nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/patch_op.h"
#include "pages/decimal.h"
#include "pages/page_indicator.h"

namespace tarn {

struct CalculatorState {
    enum class Operation { add, subtract, multiply, divide };

    // Key index 5 x row + column, row by row.
    static constexpr std::array<std::string_view, 20> keys = {
        "AC", "7", "8", "9", "/", "DEL", "4", "5", "6", "x",
        "%",  "1", "2", "3", "-", "+/-", "0", ".", "=", "+",
    };
    // A display holds at most this many characters while typing.
    static constexpr size_t maxTypedLength = 12;
    static constexpr int maxFractionDigits = 8;
    static constexpr std::string_view errorText = "Error";
    static constexpr std::string_view divideByZeroText = "Cannot divide by 0";

    std::string display = "0";
    std::string expression;
    std::optional<Decimal> accumulator;
    std::optional<Operation> pendingOperation;
    bool startsNewNumber = true;
    bool hasError = false;

    // Handles one key's text; any other text is ignored.
    void press(std::string_view key);

    // Display text: plain digits, at most 8 fraction digits (halves to
    // even), no grouping; "Error" for a value out of range.
    static std::string format(const Decimal& value);
    // The key's text ("+", "-", "x", "/"), also written in the expression.
    static std::string_view symbol(Operation operation);
    static std::optional<Operation> operation(std::string_view key);
    // The key under a tap on the panel; none in the gaps between keys.
    static std::optional<int> keyIndexAt(int x, int y);

    bool operator==(const CalculatorState&) const = default;

private:
    void reset() { *this = CalculatorState(); }
    void typeDigit(std::string_view digit);
    void typePoint();
    void deleteLast();
    void percent();
    void toggleSign();
    void chooseOperation(Operation operation);
    void equals();
    // a op b, or none after putting the calculator in its error state.
    std::optional<Decimal> compute(Operation operation, const Decimal& a, const Decimal& b);
};

namespace NodeId {
inline constexpr uint32_t calculatorClock = 405;
}  // namespace NodeId

namespace ScreenBuilder {

// The number line's text: the display when it fits 12 characters, else the
// same number rounded to fit them, in scientific notation ("1.2345679E19")
// when its whole part alone is too long. The state keeps every digit.
std::string calculatorDisplayText(std::string_view display);
// The line above: the expression whole where it fits the line's 432 px; else
// its long numbers as the number line shows them, cut with an ellipsis only
// if that still does not fit.
std::string calculatorExpressionText(std::string_view expression);
// Both lines of the calculator page on show brought up to the state.
std::vector<PatchOp> calculatorLinesOps(const CalculatorState& state);

// The calculator page as three operation lists: the page base (frame,
// display panel, status bar unless the device draws the chrome, page dots),
// then keys 0 to 9 and keys 10 to 19, 50 operations each.
std::vector<std::vector<PatchOp>> calculatorPage(const CalculatorState& state,
                                                 const std::string& clockText,
                                                 const PageIndicator& indicator);

}  // namespace ScreenBuilder
}  // namespace tarn
