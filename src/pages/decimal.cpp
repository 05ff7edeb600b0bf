/*
 * Computes with decimal numbers by working on 512-bit unsigned integers and cutting the outcome
 * back to 38 digits. The operators align, multiply or scale the mantissas as Wide values and pass
 * sign, magnitude and exponent to fromWide, which rounds, strips zeros and calls make to store the
 * value. This leaves one stored form per number, which the member-by-member equality relies on.
 * Text output starts from digitsOf: format and scientific shorten the digit string with
 * dropRounded, which sends halves to the even digit, while arithmetic sends them away from zero.
 */
#include "pages/decimal.h"

#include <algorithm>
#include <array>
#include <compare>

namespace tarn {
namespace {

using Mantissa = Decimal::Mantissa;

// An unsigned integer wide enough for every exact intermediate: a 38-digit
// mantissa scaled by 10^79 (sums) or 10^78 (quotients) stays below 10^117.
class Wide {
public:
    // Limbs run from least to most significant. 10^117 needs 389 bits, so the eight limbs leave
    // headroom.
    static constexpr size_t kLimbs = 8;  // 512 bits

    Wide() = default;
    explicit Wide(Mantissa value) {
        limbs_[0] = static_cast<uint64_t>(value);
        limbs_[1] = static_cast<uint64_t>(value >> 64);
    }

    bool isZero() const {
        return std::all_of(limbs_.begin(), limbs_.end(), [](uint64_t l) { return l == 0; });
    }
    // Only meaningful when the value fits in 128 bits.
    Mantissa low128() const { return (Mantissa(limbs_[1]) << 64) | limbs_[0]; }

    // Each 128-bit product has room for the incoming carry. A carry out of the top limb is
    // dropped, so callers must keep the result below 2^512.
    void mulSmall(uint64_t factor) {
        Mantissa carry = 0;
        for (auto& limb : limbs_) {
            const Mantissa product = Mantissa(limb) * factor + carry;
            limb = static_cast<uint64_t>(product);
            carry = product >> 64;
        }
    }
    void mulPow10(int times) {
        for (int i = 0; i < times; ++i) mulSmall(10);
    }
    // Divides in place and returns the remainder.
    uint64_t divSmall(uint64_t divisor) {
        // Works from the top limb down. The remainder stays below the divisor, so each partial
        // quotient fits in 64 bits. The divisor must not be zero.
        Mantissa remainder = 0;
        for (size_t i = kLimbs; i-- > 0;) {
            const Mantissa current = (remainder << 64) | limbs_[i];
            limbs_[i] = static_cast<uint64_t>(current / divisor);
            remainder = current % divisor;
        }
        return static_cast<uint64_t>(remainder);
    }
    void add(const Wide& other) {
        uint64_t carry = 0;
        for (size_t i = 0; i < kLimbs; ++i) {
            const Mantissa sum = Mantissa(limbs_[i]) + other.limbs_[i] + carry;
            limbs_[i] = static_cast<uint64_t>(sum);
            carry = static_cast<uint64_t>(sum >> 64);
        }
    }
    // Requires *this >= other.
    void sub(const Wide& other) {
        uint64_t borrow = 0;
        for (size_t i = 0; i < kLimbs; ++i) {
            const uint64_t a = limbs_[i];
            const uint64_t b = other.limbs_[i];
            limbs_[i] = a - b - borrow;
            // Equal limbs still borrow when a borrow came in: 5 - 5 - 1 wraps to 2^64 - 1 and has
            // to take one from the next limb.
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
        }
    }
    friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
        for (size_t i = kLimbs; i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
        return std::strong_ordering::equal;
    }
    bool operator==(const Wide&) const = default;

    static Wide product(Mantissa a, Mantissa b) {
        Wide out;
        const uint64_t x[2] = {static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
        const uint64_t y[2] = {static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
        for (int i = 0; i < 2; ++i) {
            uint64_t carry = 0;
            for (int j = 0; j < 2; ++j) {
                // Cannot overflow: (2^64 - 1)^2 plus two further values of 2^64 - 1 is exactly
                // 2^128 - 1.
                const Mantissa t = Mantissa(x[i]) * y[j] + out.limbs_[i + j] + carry;
                out.limbs_[i + j] = static_cast<uint64_t>(t);
                carry = static_cast<uint64_t>(t >> 64);
            }
            out.limbs_[i + 2] += carry;
        }
        return out;
    }

    // Shift-and-subtract long division; the divisor is not zero.
    Wide divide(const Wide& divisor) const {
        Wide quotient;
        Wide remainder;
        // Brings down one bit at a time. The remainder is below the divisor before each shift, so
        // it is below twice the divisor after it and one subtraction is enough. For 13 / 4 the
        // remainder goes 1, 3, 6 less 4, 5 less 4, which sets the two lowest quotient bits: 3,
        // with 1 left over and discarded.
        for (size_t bit = kLimbs * 64; bit-- > 0;) {
            remainder.shiftLeftOne();
            remainder.limbs_[0] |= (limbs_[bit / 64] >> (bit % 64)) & 1;
            if (remainder >= divisor) {
                remainder.sub(divisor);
                quotient.limbs_[bit / 64] |= uint64_t(1) << (bit % 64);
            }
        }
        return quotient;
    }

    // Zero has no digits here, whereas digitsOf writes it as "0".
    int digitCount() const {
        Wide copy = *this;
        int count = 0;
        while (!copy.isZero()) {
            copy.divSmall(10);
            ++count;
        }
        return count;
    }

private:
    void shiftLeftOne() {
        // Goes from the top down so that each limb takes the high bit of its lower neighbour
        // before that one is shifted.
        for (size_t i = kLimbs; i-- > 1;) limbs_[i] = (limbs_[i] << 1) | (limbs_[i - 1] >> 63);
        limbs_[0] <<= 1;
    }

    std::array<uint64_t, kLimbs> limbs_{};
};

std::string digitsOf(Mantissa value) {
    if (value == 0) return "0";
    std::string digits;
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Drops the last count digits, rounding halves to the even neighbour; pads
// with leading zeros first when there are not count + 1 digits. A carry out of
// the first digit adds one in front ("999" less one digit is "100").
void dropRounded(std::string& digits, size_t count) {
    if (count == 0) return;
    if (digits.size() < count + 1) digits.insert(0, count + 1 - digits.size(), '0');
    const std::string dropped = digits.substr(digits.size() - count);
    digits.resize(digits.size() - count);
    bool up = dropped[0] > '5';
    // An exact half looks at the last digit kept: "125" less one digit stays "12", "135" becomes
    // "14". Any later non-zero digit makes it more than half, so "1251" less two digits is "13".
    if (dropped[0] == '5') {
        const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string::npos;
        up = beyondHalf || (digits.back() - '0') % 2 == 1;
    }
    if (!up) return;
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[i - 1];
}

struct Signed {
    bool negative;
    Wide magnitude;
};

// a + b for signed magnitudes at one exponent.
Signed addSigned(Signed a, const Signed& b) {
    if (a.negative == b.negative) {
        a.magnitude.add(b.magnitude);
        return a;
    }
    // Signs differ, so the smaller magnitude is taken from the larger, as sub requires, and the
    // larger one's sign wins. Equal magnitudes give a zero that may carry a sign; fromWide
    // discards it.
    if (a.magnitude >= b.magnitude) {
        a.magnitude.sub(b.magnitude);
        return a;
    }
    Wide magnitude = b.magnitude;
    magnitude.sub(a.magnitude);
    return {b.negative, magnitude};
}

}  // namespace

// Rounds an exact value to 38 digits (halves away from zero), keeps the
// exponent at or above its minimum, strips trailing zeros, and turns a value
// beyond the largest exponent into NaN.
static Decimal fromWide(bool negative, Wide magnitude, int64_t exponent) {
    if (magnitude.isZero()) return Decimal();
    const int64_t digits = magnitude.digitCount();
    const int64_t drop = std::max<int64_t>(
        {0, digits - Decimal::maxDigits, int64_t{Decimal::minExponent} - exponent});
    if (drop > digits) return Decimal();  // below half of the smallest step
    if (drop > 0) {
        // The last digit removed is the highest of those dropped, and with halves going away from
        // zero it alone decides. The remainders of the earlier divisions can be ignored.
        for (int64_t i = 1; i < drop; ++i) magnitude.divSmall(10);
        const uint64_t first = magnitude.divSmall(10);
        if (first >= 5) magnitude.add(Wide(1));
        exponent += drop;
        // Rounding up 38 nines gives 10^38, which has 39 digits; the one cut off here is a zero,
        // so nothing is lost.
        if (magnitude.digitCount() > Decimal::maxDigits) {
            magnitude.divSmall(10);
            ++exponent;
        }
    }
    // Rounding can leave nothing of a tiny value. Zero must leave here, because the loop below
    // would never end on it.
    if (magnitude.isZero()) return Decimal();
    Mantissa mantissa = magnitude.low128();
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    // Stripping zeros can lift the stored exponent above maxExponent, so the test counts digits as
    // well. 10^164 passes with 164 + 1 = 165, the limit of 127 + 38; 10^165 becomes NaN.
    const int64_t length = static_cast<int64_t>(digitsOf(mantissa).size());
    // Trailing zeros could be put back while the exponent allows.
    if (exponent + length > int64_t{Decimal::maxExponent} + Decimal::maxDigits)
        return Decimal::nan();
    return Decimal::make(negative, mantissa, static_cast<int>(exponent));
}

Decimal::Decimal(int64_t value) {
    const bool negative = value < 0;
    // Negating value + 1 first avoids the overflow that negating the smallest int64_t would cause.
    const Mantissa magnitude =
        negative ? Mantissa(-(value + 1)) + 1 : Mantissa(static_cast<uint64_t>(value));
    *this = fromWide(negative, Wide(magnitude), 0);
}

// The other fields keep their defaults, so two NaNs compare equal, unlike floating-point ones.
Decimal Decimal::nan() {
    Decimal d;
    d.nan_ = true;
    return d;
}

// fromWide ends by calling this with a value that passes the test below, so the two never call
// each other in a circle. A mantissa of 1200 with exponent 0 fails it and comes back as 12 with
// exponent 2.
Decimal Decimal::make(bool negative, Mantissa mantissa, int exponent) {
    // Already canonical: store as is. Anything else goes through rounding.
    if (mantissa != 0 && mantissa % 10 != 0 && exponent >= minExponent &&
        digitsOf(mantissa).size() <= size_t(maxDigits) &&
        exponent + static_cast<int>(digitsOf(mantissa).size()) <= maxExponent + maxDigits) {
        Decimal d;
        d.negative_ = negative;
        d.mantissa_ = mantissa;
        d.exponent_ = exponent;
        return d;
    }
    if (mantissa == 0) return Decimal();
    return fromWide(negative, Wide(mantissa), exponent);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    Wide magnitude;
    int64_t exponent = 0;
    int significant = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    bool roundUp = false;
    bool dropping = false;
    for (char c : text) {
        if (c == '.') {
            if (sawPoint) return std::nullopt;
            sawPoint = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        sawDigit = true;
        const int digit = c - '0';
        // Leading zeros use up none of the 38 digits, but after the point they still move the
        // exponent: "0.05" ends as 5 with exponent -2.
        if (significant == 0 && digit == 0) {
            if (sawPoint) --exponent;
            continue;
        }
        if (significant < maxDigits) {
            magnitude.mulSmall(10);
            magnitude.add(Wide(Mantissa(digit)));
            ++significant;
            if (sawPoint) --exponent;
        } else {
            // Past 38 digits only the first dropped digit decides the rounding.
            if (!dropping) roundUp = digit >= 5;
            dropping = true;
            if (!sawPoint) ++exponent;
        }
    }
    if (!sawDigit) return std::nullopt;
    if (roundUp) magnitude.add(Wide(1));
    if (exponent < -100000 || exponent > 100000) return exponent < 0 ? Decimal() : Decimal::nan();
    return fromWide(negative, magnitude, exponent);
}

Decimal Decimal::operator-() const {
    // Zero is returned unchanged, since a negative zero would not equal the ordinary one.
    if (nan_ || mantissa_ == 0) return *this;
    Decimal d = *this;
    d.negative_ = !negative_;
    return d;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_) return Decimal::nan();
    if (a.isZero()) return b;
    if (b.isZero()) return a;
    const Decimal& high = a.exponent_ >= b.exponent_ ? a : b;
    const Decimal& low = a.exponent_ >= b.exponent_ ? b : a;
    // A term more than 79 places below the other only decides which side of
    // the other's rounding grid the sum falls on: any smaller stand-in of the
    // same sign rounds the same way.
    constexpr int kMaxShift = 79;
    // Scales the term with the higher exponent down to the lower one. For 1.5 + 0.25, 15 becomes
    // 150 and the sum is 175 with exponent -2.
    const int shift = std::min(high.exponent_ - low.exponent_, kMaxShift);
    Wide highMagnitude(high.mantissa_);
    highMagnitude.mulPow10(shift);
    const bool stand_in = high.exponent_ - low.exponent_ > kMaxShift;
    const Wide lowMagnitude(stand_in ? Mantissa(1) : low.mantissa_);
    const Signed sum = addSigned({high.negative_, highMagnitude}, {low.negative_, lowMagnitude});
    return fromWide(sum.negative, sum.magnitude, int64_t{high.exponent_} - shift);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    if (a.nan_ || b.nan_) return Decimal::nan();
    if (a.isZero() || b.isZero()) return Decimal();
    return fromWide(a.negative_ != b.negative_, Wide::product(a.mantissa_, b.mantissa_),
                    int64_t{a.exponent_} + b.exponent_);
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    // The divisor is tested before the dividend, so 0 / 0 is NaN and not zero.
    if (a.nan_ || b.nan_ || b.isZero()) return Decimal::nan();
    if (a.isZero()) return Decimal();
    // At least 40 quotient digits, so the rounding digit is always a true one.
    constexpr int kScale = 78;
    Wide dividend(a.mantissa_);
    dividend.mulPow10(kScale);
    // The lost remainder cannot change the result, as fromWide looks only at the first digit it
    // drops. 2 / 3 gives 78 sixes; 40 are dropped and the last one kept becomes 7.
    const Wide quotient = dividend.divide(Wide(b.mantissa_));
    return fromWide(a.negative_ != b.negative_, quotient,
                    int64_t{a.exponent_} - b.exponent_ - kScale);
}

std::optional<std::string> Decimal::format(int maxFractionDigits) const {
    if (nan_) return std::nullopt;
    maxFractionDigits = std::max(maxFractionDigits, 0);
    std::string digits = digitsOf(mantissa_);
    int fraction = exponent_ < 0 ? -exponent_ : 0;
    if (exponent_ > 0) digits.append(static_cast<size_t>(exponent_), '0');
    // Rounding may leave only "0" while the sign stays: -0.004 to two places prints as "-0".
    if (fraction > maxFractionDigits) {
        dropRounded(digits, static_cast<size_t>(fraction - maxFractionDigits));
        fraction = maxFractionDigits;
    }
    // Makes sure one digit stands before the point: 5 with three fraction digits becomes "0005"
    // and then "0.005".
    if (static_cast<int>(digits.size()) <= fraction)
        digits.insert(0, static_cast<size_t>(fraction + 1) - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - static_cast<size_t>(fraction));
    std::string fractionText = digits.substr(integer.size());
    while (!fractionText.empty() && fractionText.back() == '0') fractionText.pop_back();
    std::string text = negative_ ? "-" : "";
    text += integer;
    if (!fractionText.empty()) text += "." + fractionText;
    return text;
}

std::optional<std::string> Decimal::scientific(int significantDigits) const {
    if (nan_) return std::nullopt;
    const size_t kept = static_cast<size_t>(std::max(significantDigits, 1));
    std::string digits = digitsOf(mantissa_);
    int exponent = static_cast<int>(digits.size()) - 1 + exponent_;
    if (digits.size() > kept) {
        dropRounded(digits, digits.size() - kept);
        // For 9.96 at two digits, "996" rounds to "100"; dropping its last zero and raising the
        // exponent to 1 gives "1E1".
        if (digits.size() > kept) {  // carried into a new leading digit
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string text = negative_ ? "-" : "";
    text += digits[0];
    if (digits.size() > 1) text += "." + digits.substr(1);
    return text + "E" + std::to_string(exponent);
}

std::string Decimal::exactText() const {
    if (nan_) return "NaN";
    // Every fraction digit the value has (at most 128 + 38).
    return *format(maxDigits - minExponent);
}

}  // namespace tarn
