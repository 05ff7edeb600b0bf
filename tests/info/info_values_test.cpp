/*
 * Checks the display text of a stock quote's percentage change and the conversion of screensaver
 * styles to and from their text names.
 */
#include <gtest/gtest.h>

#include <limits>

#include "info/screensaver_state.h"
#include "info/stock_quote.h"

namespace tarn {
namespace {

TEST(StockQuote, PercentTextHasASignAndTwoDecimals) {
    // Zero takes a plus sign, and NaN reads the same as a missing value instead of being printed
    // as a number.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {std::nullopt, "UNAVAILABLE"},
        {0.0, "+0.00%"},
        {1.234, "+1.23%"},
        {-0.5, "-0.50%"},
        {-12.345, "-12.35%"},
        {std::numeric_limits<double>::quiet_NaN(), "UNAVAILABLE"},
    };
    for (const auto& [change, text] : cases) {
        StockQuote quote;
        quote.percentageChange = change;
        EXPECT_EQ(quote.percentText(), text);
    }
}

TEST(ScreensaverStyle, RawValuesRoundTrip) {
    for (auto style :
         {ScreensaverStyle::corner, ScreensaverStyle::quietCorner, ScreensaverStyle::pill,
          ScreensaverStyle::minimal, ScreensaverStyle::photoOnly, ScreensaverStyle::strip})
        EXPECT_EQ(screensaverStyleFromRawValue(screensaverStyleRawValue(style)), style);
    EXPECT_EQ(screensaverStyleRawValue(ScreensaverStyle::quietCorner), "quietCorner");
    // Names match by exact case, and an unknown or empty name gives nullopt instead of a default
    // style, so the caller has to choose one.
    EXPECT_EQ(screensaverStyleFromRawValue("Strip"), std::nullopt);
    EXPECT_EQ(screensaverStyleFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace tarn
