/*
 * Runs a calculator that works strictly from left to right, and builds its page. press() sends
 * each key to a handler; the number on show is kept as text in display and parsed only when
 * arithmetic needs it, while accumulator and pendingOperation hold the left side. startsNewNumber
 * makes the next digit replace the display instead of extending it. On the screen side
 * calculatorPage() creates the nodes and calculatorLinesOps() only sets the two texts by id, so
 * the page has to be in place first.
 */
#include "pages/calculator_state.h"

#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn {

std::string CalculatorState::format(const Decimal& value) {
    auto text = value.format(maxFractionDigits);
    return text ? *text : std::string(errorText);
}

std::string_view CalculatorState::symbol(Operation operation) {
    switch (operation) {
        case Operation::add:
            return "+";
        case Operation::subtract:
            return "-";
        case Operation::multiply:
            return "x";
        case Operation::divide:
            return "/";
    }
    return "";
}

std::optional<CalculatorState::Operation> CalculatorState::operation(std::string_view key) {
    for (auto op : {Operation::add, Operation::subtract, Operation::multiply, Operation::divide})
        if (symbol(op) == key) return op;
    return std::nullopt;
}

std::optional<int> CalculatorState::keyIndexAt(int x, int y) {
    // Rejected before the divisions: a dx of -3 has remainder -3 and quotient 0, and would pass as
    // the first column.
    if (x < 9 || y < 112) return std::nullopt;
    const int dx = x - 9;
    const int dy = y - 112;
    // Keys are 86 by 38 on a pitch of 94 by 46, so larger remainders fall in the gaps. The outer
    // limits stop a sixth column from counting as the next row. Point (200, 170) gives dx 191 and
    // dy 58, hence column 2, row 1, index 7.
    if (dx % 94 > 85 || dx > 469 || dy % 46 > 37 || dy > 183) return std::nullopt;
    return 5 * (dy / 46) + dx / 94;
}

void CalculatorState::press(std::string_view key) {
    // The key that clears an error still acts, on the fresh state: a digit starts a new number at
    // once.
    if (hasError && key != "AC") reset();
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        typeDigit(key);
    } else if (key == ".") {
        typePoint();
    } else if (key == "AC") {
        reset();
    } else if (key == "DEL") {
        deleteLast();
    } else if (key == "%") {
        percent();
    } else if (key == "+/-") {
        toggleSign();
    } else if (auto op = operation(key)) {
        chooseOperation(*op);
    } else if (key == "=") {
        equals();
    }
}

void CalculatorState::typeDigit(std::string_view digit) {
    // Replacing a lone "0" prevents leading zeros: 0 then 7 shows "7". The length limit below
    // counts a sign and a point as well as digits.
    if (startsNewNumber || display == "0") {
        display = std::string(digit);
        startsNewNumber = false;
    } else if (display.size() < maxTypedLength) {
        display += digit;
    }
}

void CalculatorState::typePoint() {
    if (startsNewNumber) {
        display = "0.";
        startsNewNumber = false;
    } else if (display.find('.') == std::string::npos && display.size() < maxTypedLength) {
        display += '.';
    }
}

void CalculatorState::deleteLast() {
    // Right after an operator the display still shows the left operand, which is not open to
    // editing. After "=" no operation is pending, so the result can be cut: "12" becomes "1".
    if (startsNewNumber && pendingOperation) return;
    startsNewNumber = false;
    if (!display.empty()) display.pop_back();
    if (display.empty() || display == "-") display = "0";
}

void CalculatorState::percent() {
    auto value = Decimal::parse(display);
    if (!value) return;
    // Divides the shown number itself, whatever is pending: 200 + 10 % = gives 200.1, not 220.
    display = format(*value / Decimal(100));
    startsNewNumber = true;
}

void CalculatorState::toggleSign() {
    if (display == "0") return;
    // Edits the text rather than the value, so a number being typed keeps its trailing point: "5."
    // becomes "-5.".
    if (display.starts_with('-'))
        display.erase(0, 1);
    else
        display.insert(0, 1, '-');
}

void CalculatorState::chooseOperation(Operation op) {
    auto value = Decimal::parse(display);
    if (!value) return;
    // With a finished right operand the pending operation is worked out first, so 2 + 3 x 4 =
    // gives 20: "x" stores 5, then 5 x 4. Pressing a second operator straight after the first only
    // swaps it, since no new number was typed.
    if (!pendingOperation || !accumulator || startsNewNumber) {
        accumulator = *value;
    } else {
        auto result = compute(*pendingOperation, *accumulator, *value);
        // compute() has already put the error on show; going on would overwrite it.
        if (!result) return;
        accumulator = *result;
        display = format(*result);
    }
    expression = display + " " + std::string(symbol(op));
    pendingOperation = op;
    startsNewNumber = true;
}

void CalculatorState::equals() {
    if (!pendingOperation || !accumulator) return;
    auto value = Decimal::parse(display);
    if (!value) return;
    // Built before compute(), while display still holds the right operand, and so that the text
    // compute() sets for a division by zero stays.
    expression =
        format(*accumulator) + " " + std::string(symbol(*pendingOperation)) + " " + display + " =";
    auto result = compute(*pendingOperation, *accumulator, *value);
    if (!result) return;
    display = format(*result);
    accumulator = *result;
    // With nothing pending, a repeated "=" does nothing.
    pendingOperation.reset();
    startsNewNumber = true;
}

std::optional<Decimal> CalculatorState::compute(Operation op, const Decimal& a, const Decimal& b) {
    switch (op) {
        case Operation::add:
            return a + b;
        case Operation::subtract:
            return a - b;
        case Operation::multiply:
            return a * b;
        case Operation::divide:
            if (b.isZero()) {
                // reset() goes first so that it cannot undo the texts and flag set below. Both
                // callers pass the accumulator's content as a, so a must not be read after it.
                reset();
                display = errorText;
                expression = divideByZeroText;
                hasError = true;
                return std::nullopt;
            }
            return a / b;
    }
    return std::nullopt;
}

namespace ScreenBuilder {
namespace {

using namespace PropKey;

constexpr uint32_t kPanelID = 400;
constexpr uint32_t kExpressionID = 401;
constexpr uint32_t kDisplayID = 402;
constexpr uint32_t kUsbID = 406;
constexpr uint32_t kDotsBase = 480;
constexpr uint32_t kKeyBase = 500;
constexpr uint32_t kKeyLabelBase = 600;
constexpr size_t kShownCharacters = 12;
constexpr int kLineWidth = 432;
constexpr int kExpressionSize = 14;

struct KeyStyle {
    uint32_t bg;
    uint32_t border;
    int borderWidth;
    uint32_t text;
    int fontSize;
};

KeyStyle keyStyle(int index) {
    const int column = index % 5;
    if (column == 0) return {Palette::surfaceAlt, Palette::border, 1, Palette::textDim, 18};
    if (column == 4) return {Palette::accentFill, Palette::accent, 2, Palette::accent, 24};
    if (CalculatorState::keys[static_cast<size_t>(index)] == "=")
        return {Palette::accent, Palette::accent, 1, Palette::bg, 24};
    return {Palette::surface, Palette::border, 1, Palette::text, 24};
}

// The positions must match CalculatorState::keyIndexAt, which turns a touch back into an index:
// key 7 sits at x 197, y 158. The label is a child of the key, so its offsets count from the key's
// corner.
void addKey(std::vector<PatchOp>& ops, int index, uint16_t childIndex) {
    const int row = index / 5;
    const int column = index % 5;
    const KeyStyle style = keyStyle(index);
    const auto id = static_cast<uint32_t>(kKeyBase + index);
    ops.push_back(PatchOp::create(id, std::string(NodeKind::btn), NodeId::pageRoot, childIndex));
    ops.push_back(PatchOp::setProps(
        id, {intProp(x, 9 + 94 * column), intProp(y, 112 + 46 * row), intProp(w, 86),
             intProp(h, 38), colorProp(bg, style.bg), colorProp(borderColor, style.border),
             intProp(borderWidth, style.borderWidth), intProp(radius, 8)}));
    const std::string text(CalculatorState::keys[static_cast<size_t>(index)]);
    const int textWidth = MontserratMetrics::width(text, style.fontSize);
    const int height = lineHeight(style.fontSize);
    addLabel(ops,
             LabelSpec{static_cast<uint32_t>(kKeyLabelBase + index), id, 0, (86 - textWidth) / 2,
                       (38 - height) / 2, textWidth, height, style.text, style.fontSize},
             text);
}

}  // namespace

std::string calculatorDisplayText(std::string_view display) {
    // Text of up to 12 characters skips parsing, which keeps a half-typed "0." as it is.
    const auto value =
        display.size() > kShownCharacters ? Decimal::parse(display) : std::optional<Decimal>();
    if (!value) return foldedPrefix(display, kShownCharacters);
    const auto fits = [](const std::optional<std::string>& text) {
        return text && text->size() <= kShownCharacters;
    };
    // Fraction digits give way to the whole part's.
    const auto whole = value->format(0);
    if (fits(whole)) {
        // One character goes to the point: "1234567.891234" has a whole part of 7, leaving 12 - 7
        // - 1 = 4 digits, so "1234567.8912". The floor of 0 covers a whole part that fills the
        // line.
        const auto rounded =
            value->format(std::max(static_cast<int>(kShownCharacters - whole->size()) - 1, 0));
        if (fits(rounded)) return *rounded;
    }
    // Tries 9 digits first and drops one at a time until the text fits.
    for (int digits = static_cast<int>(kShownCharacters) - 3; digits > 0; --digits)
        if (auto text = value->scientific(digits); fits(text)) return *text;
    return std::string(CalculatorState::errorText);
}

std::string calculatorExpressionText(std::string_view expression) {
    std::string text = DeviceTextFolding::fold(std::string(expression));
    if (MontserratMetrics::width(text, kExpressionSize) <= kLineWidth) return text;
    std::string shortened;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (start > 0) shortened += ' ';
        // Shortens the numbers one by one; operators and "=" are short enough to pass unchanged.
        // "12345678.901234 / 3 =" becomes "12345678.901 / 3 =".
        shortened += calculatorDisplayText(std::string_view(text).substr(start, end - start));
        // After the last part this is one past the end of the text, which ends the loop.
        start = end + 1;
    }
    return textFit(shortened, kExpressionSize, kLineWidth);
}

std::vector<PatchOp> calculatorLinesOps(const CalculatorState& state) {
    return {PatchOp::setText(kExpressionID, calculatorExpressionText(state.expression)),
            PatchOp::setText(kDisplayID, calculatorDisplayText(state.display))};
}

std::vector<std::vector<PatchOp>> calculatorPage(const CalculatorState& state,
                                                 const std::string& clockText,
                                                 const PageIndicator& indicator) {
    const bool chromeOn = indicator.drawnByDevice;
    std::vector<PatchOp> base = pageFrameOps();
    base.push_back(PatchOp::create(kPanelID, std::string(NodeKind::cont), NodeId::pageRoot, 0));
    base.push_back(PatchOp::setProps(
        kPanelID, {intProp(x, 8), intProp(y, 36), intProp(w, 464), intProp(h, 68),
                   colorProp(bg, Palette::surface), colorProp(borderColor, Palette::border),
                   intProp(borderWidth, 1), intProp(radius, 8)}));
    addLabel(base, LabelSpec{kExpressionID, kPanelID, 0, 16, 6, kLineWidth, 18, Palette::textMute,
                                    kExpressionSize},
             calculatorExpressionText(state.expression));
    addLabel(base, LabelSpec{kDisplayID, kPanelID, 1, 16, 26, kLineWidth, 40, Palette::text, 34},
             calculatorDisplayText(state.display));
    if (!chromeOn) {
        auto bar = statusBarOps(NodeId::calculatorClock, kUsbID, 1, clockText);
        base.insert(base.end(), bar.begin(), bar.end());
    }
    // The panel is child 0; a status bar drawn here takes 1 and 2 for clock and USB.
    const uint16_t first = chromeOn ? 1 : 3;
    auto dots = pageDots(indicator, kDotsBase, first);
    base.insert(base.end(), dots.begin(), dots.end());

    std::vector<PatchOp> keypad;
    for (int b = 0; b < static_cast<int>(CalculatorState::keys.size()); ++b)
        addKey(keypad, b, static_cast<uint16_t>(first + b));

    std::vector<std::vector<PatchOp>> lists{std::move(base)};
    // The split goes by count, not by key, so a key's operations may straddle two lists and the
    // lists must be applied in order.
    for (auto& half : chunked(keypad, 50)) lists.push_back(std::move(half));
    return lists;
}

}  // namespace ScreenBuilder
}  // namespace tarn
