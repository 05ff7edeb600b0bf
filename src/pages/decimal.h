#pragma once
// The calculator's numbers: a base-10 mantissa of at most 38 significant
// digits (held in 128 bits) with a base-10 exponent from -128 to 127.
// Sums, differences, products and quotients are exact results rounded to 38
// digits, halves away from zero. A result too large for the exponent is not a
// number (NaN), which every later operation keeps; one too small loses its
// last digits, down to zero. Division by zero gives NaN: callers that must
// tell it apart check the divisor first. Values are kept without trailing
// zeros in the mantissa, so equal numbers compare equal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class Decimal {
public:
    static constexpr int maxDigits = 38;
    static constexpr int minExponent = -128;
    static constexpr int maxExponent = 127;
    __extension__ typedef unsigned __int128 Mantissa;

    // Zero.
    constexpr Decimal() = default;
    Decimal(int64_t value);  // NOLINT: integers convert exactly

    static Decimal nan();
    // mantissa × 10^exponent, rounded to 38 digits; NaN when out of range.
    static Decimal make(bool negative, Mantissa mantissa, int exponent);
    // "-12.5", "0.", ".5", "7": an optional minus sign, digits and at most one
    // full stop, nothing else. Digits beyond the 38th are rounded away.
    static std::optional<Decimal> parse(std::string_view text);

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    Mantissa mantissa() const { return mantissa_; }
    int exponent() const { return exponent_; }

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal operator-() const;

    // Plain digits with a full stop and no grouping, rounded to at most
    // maxFractionDigits fraction digits (halves to even), trailing fraction
    // zeros dropped: "0.66666667", "-0" for a small negative value, "1000".
    // None for NaN.
    std::optional<std::string> format(int maxFractionDigits) const;
    // One digit, a full stop and the rest of at most significantDigits digits
    // (rounded, halves to even, trailing zeros dropped), "E" and the power of
    // ten: "1.2345679E19", "-1E12", "5E-3". None for NaN.
    std::optional<std::string> scientific(int significantDigits) const;
    // Every digit, for tests and diagnostics: "1.5", "-2E+40" style is never
    // used, the value is written out in full ("NaN" for NaN).
    std::string exactText() const;

    bool operator==(const Decimal&) const = default;

private:
    bool nan_ = false;
    bool negative_ = false;
    Mantissa mantissa_ = 0;
    int exponent_ = 0;
};

}  // namespace tarn
