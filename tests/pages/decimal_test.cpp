/*
 * Pins down a decimal type that keeps 38 significant digits, from parsing through arithmetic to
 * its text forms. Two rounding rules are at work: parsing and arithmetic round halves away from
 * zero, while format and scientific round halves to even. Most tests are tables that parse
 * operands with d() and compare text, since exactText shows the stored value without further
 * rounding. Results too large for the exponent range become NaN, and those too small lose digits
 * until they reach zero.
 */
#include "pages/decimal.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// Reports text that does not parse and goes on with NaN, so a bad literal in a table fails by name
// instead of reading an empty optional.
Decimal d(std::string_view text) {
    auto value = Decimal::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal::nan());
}

// The largest run of digits that fits without rounding; one more unit carries into a 39th digit.
const std::string k38Nines(38, '9');

TEST(Decimal, ParsesPlainNumbersOnly) {
    struct Case {
        std::string_view text;
        std::optional<std::string> exact;
    };
    const Case kCases[] = {
        {"0", "0"},
        {"-0", "0"},  // there is no negative zero
        {"0.", "0"},
        {".5", "0.5"},
        {"-12.50", "-12.5"},
        {"007", "7"},
        {"1000", "1000"},
        {"0.000000001", "0.000000001"},
        // Digits past the 38th are rounded away, halves away from zero.
        {"1234567890123456789012345678901234567851", "1234567890123456789012345678901234567900"},
        {"0.123456789012345678901234567890123456785", "0.12345678901234567890123456789012345679"},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
        {"Error", std::nullopt},
        {"+1", std::nullopt},
        {"1e5", std::nullopt},
    };
    for (const auto& c : kCases) {
        auto value = Decimal::parse(c.text);
        // Must stop the test on a mismatch: past this point a parsed value implies an expected
        // text, which makes reading *c.exact valid.
        ASSERT_EQ(value.has_value(), c.exact.has_value()) << c.text;
        if (value) {
            EXPECT_EQ(value->exactText(), *c.exact) << c.text;
        }
    }
    // Equality goes by value, so a trailing zero in the source text makes no difference.
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_EQ(d("100"), Decimal(100));
    EXPECT_EQ(Decimal(-7).exactText(), "-7");
    // The magnitude of INT64_MIN is one more than INT64_MAX, so negating it as an int64_t would
    // overflow.
    EXPECT_EQ(Decimal(INT64_MIN).exactText(), "-9223372036854775808");
}

TEST(Decimal, RoundsResultsToThirtyEightDigitsHalfAwayFromZero) {
    struct Case {
        const char* name;
        Decimal result;
        std::string exact;
    };
    // The near-tie rows catch double rounding. 10^38 + 4.99.. lies below the tie and must drop to
    // 10^38; rounding it first to 10^38 + 5 and then again would give 10^38 + 10. The product has
    // 40 digits but ends in two zeros, so 38 digits hold it exactly.
    const Case kCases[] = {
        {"0.1 + 0.2", d("0.1") + d("0.2"), "0.3"},
        {"2 / 3", Decimal(2) / Decimal(3), "0.66666666666666666666666666666666666667"},
        {"-2 / 3", Decimal(-2) / Decimal(3), "-0.66666666666666666666666666666666666667"},
        {"1 / 3", Decimal(1) / Decimal(3), "0.33333333333333333333333333333333333333"},
        {"1 / 8", Decimal(1) / Decimal(8), "0.125"},
        {"38 nines + 1", d(k38Nines) + Decimal(1), "1" + std::string(38, '0')},
        // 39 digits exactly: the last 5 rounds the magnitude up on both signs.
        {"10^38 + 5", d("1" + std::string(38, '0')) + Decimal(5),
         "1" + std::string(36, '0') + "10"},
        {"-(10^38 + 5)", Decimal(0) - d("1" + std::string(38, '0')) - Decimal(5),
         "-1" + std::string(36, '0') + "10"},
        {"10^38 + 4", d("1" + std::string(38, '0')) + Decimal(4), "1" + std::string(38, '0')},
        // The exact sum decides, not a sum cut short before rounding.
        {"10^38 + 4.99..", d("1" + std::string(38, '0')) + d("4." + std::string(37, '9')),
         "1" + std::string(38, '0')},
        {"10^38 + 5.00..1", d("1" + std::string(38, '0')) + d("5." + std::string(36, '0') + "1"),
         "1" + std::string(36, '0') + "10"},
        // Terms far apart: the smaller one vanishes in the rounding.
        {"huge - tiny", d("1" + std::string(60, '0')) - d("0." + std::string(60, '0') + "1"),
         "1" + std::string(60, '0')},
        {"tiny + huge", d("0." + std::string(60, '0') + "1") + d("1" + std::string(60, '0')),
         "1" + std::string(60, '0')},
        {"product", d("12345678901234567890") * d("98765432109876543210"),
         "1219326311370217952237463801111263526900"},
        {"sign of product", Decimal(-3) * Decimal(-4), "12"},
        {"cancellation", d("1.23") - d("1.23"), "0"},
        {"subtract", Decimal(3) - Decimal(5), "-2"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.result.exactText(), c.exact) << c.name;
}

TEST(Decimal, OverflowIsNotANumberAndUnderflowFadesToZero) {
    // 38 nines followed by 127 zeros sit at the top of the range. Multiplying by ten needs an
    // exponent of 128, and so does doubling, as the sum has 39 digits.
    const Decimal largest = d(k38Nines + std::string(127, '0'));
    EXPECT_FALSE(largest.isNaN());
    EXPECT_TRUE((largest * Decimal(10)).isNaN());
    EXPECT_TRUE((largest + largest).isNaN());
    EXPECT_TRUE((Decimal::nan() + Decimal(1)).isNaN());
    EXPECT_TRUE((Decimal(1) / Decimal(0)).isNaN());
    EXPECT_EQ(Decimal::nan().exactText(), "NaN");
    EXPECT_EQ(Decimal::nan().format(8), std::nullopt);

    // This is 10^-128, one unit at the lowest exponent. Half of it is a tie and rounds back up to
    // the same value, while a third of it is below the tie and becomes zero.
    const Decimal smallest = d("0." + std::string(127, '0') + "1");
    EXPECT_EQ(smallest.exponent(), Decimal::minExponent);
    EXPECT_EQ((smallest / Decimal(2)).exactText(), smallest.exactText());  // 0.5 rounds away
    EXPECT_TRUE((smallest / Decimal(3)).isZero());
    // The quotient is 3.33..E-101. A full 38 digits would need an exponent of -138, so it stops at
    // -128 and keeps 28 digits.
    EXPECT_EQ((Decimal(1) / d("3" + std::string(100, '0'))).exponent(), Decimal::minExponent);
}

TEST(Decimal, FormatsHalvesToEvenWithoutGrouping) {
    struct Case {
        std::string value;
        int fractionDigits;
        std::string text;
    };
    // With 8 fraction digits, 0.000000025 is 2.5 units and goes to the even 2, but
    // 0.0000000250000001 is just over the tie and goes to 3. Trailing zeros are dropped. A
    // negative value that rounds to zero keeps its sign here, unlike a parsed "-0".
    const Case kCases[] = {
        {"0.666666666666666666666666666666666666667", 8, "0.66666667"},
        {"0.000000005", 8, "0"},
        {"0.000000015", 8, "0.00000002"},
        {"0.0000000150000001", 8, "0.00000002"},
        {"0.0000000250000001", 8, "0.00000003"},
        {"0.000000025", 8, "0.00000002"},
        {"-0.000000001", 8, "-0"},
        {"2.5", 0, "2"},
        {"3.5", 0, "4"},
        {"9.999999995", 8, "10"},
        {"1.10", 8, "1.1"},
        {"1234567890123", 8, "1234567890123"},
        {"1" + std::string(50, '0'), 8, "1" + std::string(50, '0')},
        {"-0.05", 8, "-0.05"},
    };
    for (const auto& c : kCases) EXPECT_EQ(d(c.value).format(c.fractionDigits), c.text) << c.value;
}

TEST(Decimal, WritesScientificNotationRoundedToSignificantDigits) {
    struct Case {
        std::string value;
        int digits;
        std::string text;
    };
    // The digit count includes the one before the point: 125 at 2 digits is a tie between 1.2 and
    // 1.3 and takes the even 1.2. Trailing zeros are dropped, so fewer digits than asked for may
    // appear.
    const Case kCases[] = {
        {"12345678777743210988", 8, "1.2345679E19"},
        {"12345678777743210988", 20, "1.2345678777743210988E19"},
        {"-999999999999", 7, "-1E12"},  // the carry moves the power
        {"1000000000000", 8, "1E12"},
        {"125", 2, "1.2E2"},  // halves to even
        {"135", 2, "1.4E2"},
        {"0.00123", 8, "1.23E-3"},
        {"7", 1, "7E0"},
        {"15" + std::string(119, '0'), 8, "1.5E120"},
    };
    for (const auto& c : kCases) EXPECT_EQ(d(c.value).scientific(c.digits), c.text) << c.value;
    EXPECT_EQ(Decimal::nan().scientific(8), std::nullopt);
}

}  // namespace
}  // namespace tarn
