/*
 * Checks what the settings show beside a stock symbol, and when an edited slot is due for a check.
 * stockSlotStatus reads the store's checking set, problems and quotes and turns them into one
 * kind, a text and a help text. StockSlotFocus tracks the focused slot and reports the one that
 * was left.
 */
#include "info/stock_slot_status.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "info/stock_store.h"

namespace tarn {
namespace {

using Kind = StockSlotStatus::Kind;
using Problem = StockStore::SymbolProblem;

TEST(StockSlotStatus, FirstMatchWins) {
    struct Case {
        const char* name;
        bool checking;
        std::optional<Problem> problem;
        std::optional<std::string> companyName;
        StockSlotStatus shown;
    };
    const std::string unreachableHelp =
        "Nasdaq could not be reached; the last quote stays until the next refresh";
    // The order is checking, then a recorded problem, then the quote. The first three rows also
    // have a company name, which must not show through. A name equal to the symbol adds nothing,
    // so its text is empty.
    const Case cases[] = {
        {"checking beats a recorded problem", true, Problem::notFound, "Acme Corp",
         {Kind::checking, "", ""}},
        {"not found", false, Problem::notFound, "Acme Corp",
         {Kind::notFound, "Not found", "Nasdaq has no stock or ETF called ACME"}},
        {"unreachable beats the quote", false, Problem::unreachable, "Acme Corp",
         {Kind::unreachable, "Couldn't check", unreachableHelp}},
        {"the company name", false, std::nullopt, "Acme Corp", {Kind::company, "Acme Corp", ""}},
        {"a name that is its symbol", false, std::nullopt, "ACME", {Kind::company, "", ""}},
        {"no quote", false, std::nullopt, std::nullopt, {Kind::company, "", ""}},
    };
    for (const Case& c : cases) {
        MemorySettings settings;
        StockStore store(settings);
        if (c.checking) store.checking.insert("ACME");
        if (c.problem) store.problems["ACME"] = *c.problem;
        // This quote comes first and its symbol begins with ACME, so a match by prefix would show
        // the wrong company.
        store.quotes.push_back({"ACMEX", "Other Fund", 1.0, {}, false, {}});
        if (c.companyName) store.quotes.push_back({"ACME", *c.companyName, 2.0, {}, false, {}});
        EXPECT_EQ(stockSlotStatus(store, "ACME"), c.shown) << c.name;
    }
}

TEST(StockSlotStatus, TheFirstQuoteWithTheExactSymbolNames) {
    MemorySettings settings;
    StockStore store(settings);
    // The lower-case entry does not match, and the search stops at the first exact one. Its name
    // is just the symbol, so the text is empty and Later Corp is not used instead.
    store.quotes = {{"acme", "Lower Case", {}, {}, false, {}},
                    {"ACME", "ACME", {}, {}, false, {}},
                    {"ACME", "Later Corp", {}, {}, false, {}}};
    EXPECT_EQ(stockSlotStatus(store, "ACME").text, "");
    EXPECT_EQ(stockSlotStatus(store, "").text, "");
}

TEST(StockSlotFocus, LeavingASlotChecksIt) {
    struct Case {
        const char* name;
        std::vector<std::optional<int>> focus;
        std::vector<int> checked;
    };
    // Each list is a series of setEditing calls, and nullopt means that no field has focus. For 0,
    // 1, 0, nullopt the calls return nothing, 0, 1 and 0, so slot 0 is checked twice.
    const Case cases[] = {
        {"slot 1 then slot 2 checks only slot 1", {0, 1}, {0}},
        {"the first focus checks nothing", {2}, {}},
        {"leaving the fields checks the slot left", {3, std::nullopt}, {3}},
        {"focus staying put checks nothing", {1, 1, 1}, {}},
        {"there and back", {0, 1, 0, std::nullopt}, {0, 1, 0}},
        {"nothing focused twice", {std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        StockSlotFocus focus;
        std::vector<int> checked;
        for (const auto& slot : c.focus) {
            // A slot is returned only when focus moves away from it, so repeating the same slot
            // must not start another check. Slot 0 is a valid result, and it is the optional that
            // is tested, not the number.
            if (auto left = focus.setEditing(slot)) checked.push_back(*left);
            EXPECT_EQ(focus.editing(), slot) << c.name;
        }
        EXPECT_EQ(checked, c.checked) << c.name;
    }
}

}  // namespace
}  // namespace tarn
