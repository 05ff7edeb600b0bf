/*
 * Derives a slot's label from the store's checking set, problems and quotes, in that order, and
 * tracks which slot's field is being edited so that leaving it yields the slot to check.
 */
#include "info/stock_slot_status.h"

#include "info/stock_store.h"

namespace tarn {

StockSlotStatus stockSlotStatus(const StockStore& store, const std::string& symbol) {
    using Kind = StockSlotStatus::Kind;
    if (store.checking.contains(symbol)) return {Kind::checking, {}, {}};
    if (auto problem = store.problems.find(symbol); problem != store.problems.end()) {
        if (problem->second == StockStore::SymbolProblem::notFound)
            return {Kind::notFound, "Not found", "Nasdaq has no stock or ETF called " + symbol};
        return {Kind::unreachable, "Couldn't check",
                "Nasdaq could not be reached; the last quote stays until the next refresh"};
    }
    for (const StockQuote& quote : store.quotes) {
        if (quote.symbol != symbol) continue;
        // Equal for placeholders, which then show no text.
        if (quote.companyName != symbol) return {Kind::company, quote.companyName, {}};
        break;
    }
    return {};
}

std::optional<int> StockSlotFocus::setEditing(std::optional<int> slot) {
    // None to 0 returns none, 0 to 2 returns 0, and 2 to none returns 2; a repeated value returns
    // none, so it triggers no check.
    if (slot == editing_) return std::nullopt;
    const std::optional<int> left = editing_;
    editing_ = slot;
    return left;
}

}  // namespace tarn
