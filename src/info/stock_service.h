#pragma once
// Where quotes come from: a whole refresh and the check of one symbol. Both
// answer on the main thread; neither fails: a failure becomes notFound or
// unreachable.
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "info/stock_quote.h"

namespace tarn {

class StockService {
public:
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    using Lookup = std::variant<StockQuote, NotFound, Unreachable>;
    using Lookups = std::map<std::string, Lookup>;

    virtual ~StockService() = default;

    // One lookup per distinct non-empty symbol, all at once; keyed by the
    // symbol as asked.
    virtual void quotes(const std::vector<std::string>& symbols,
                        std::function<void(Lookups)> done) = 0;
    // The quote with its chart.
    virtual void lookup(const std::string& symbol, std::function<void(Lookup)> done) = 0;
};

}  // namespace tarn
