#pragma once
// What the Stocks pane shows beside a slot, decided from the store alone, and
// when leaving a slot's field checks its symbol.
#include <optional>
#include <string>

namespace tarn {

class StockStore;

struct StockSlotStatus {
    enum class Kind { checking, notFound, unreachable, company };
    Kind kind = Kind::company;
    // The company name, or the label of a problem; empty shows nothing.
    std::string text;
    std::string help;

    bool operator==(const StockSlotStatus&) const = default;
};

// First match: being checked, known as not found, last check unreachable,
// else the name of the first quote with exactly this symbol when it differs
// from the symbol.
StockSlotStatus stockSlotStatus(const StockStore& store, const std::string& symbol);

// Which slot's field has the keyboard focus. A change away from a slot
// checks that slot, whatever the new value; the first value counts as none.
class StockSlotFocus {
public:
    // The slot to check, if any.
    std::optional<int> setEditing(std::optional<int> slot);
    std::optional<int> editing() const { return editing_; }

private:
    std::optional<int> editing_;
};

}  // namespace tarn
