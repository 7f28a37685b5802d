/*
 * Reads the decimal number at the start of a text and reports how many bytes it took, leaving any
 * unit or separator to the caller. ReadDecimalPrefix gathers the digits into an integer mantissa
 * and a power of ten, and Scale joins the two only at the end, so rounding does not build up digit
 * by digit.
 */
#include "model/number.h"

#include "model/values.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {


// Powers of ten that a double holds exactly; a mantissa below 2^53 scaled by
// one of them is correctly rounded.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowerMax = 22;
static_assert(sizeof(kExactPowers) / sizeof(kExactPowers[0]) == kExactPowerMax + 1, "exact powers");

constexpr int kMantissaDigits = 19;     // fit in uint64_t
constexpr int kExponentLimit = 100000;  // far beyond any double, small enough not to overflow

double Scale(uint64_t mantissa, int exponent) {
    if (mantissa == 0) return 0.0;
    if (mantissa < (uint64_t{1} << 53) && exponent >= -kExactPowerMax && exponent <= kExactPowerMax) {
        double m = static_cast<double>(mantissa);
        // Negative powers are divided by, not multiplied as fractions, because 0.1 has no exact
        // double while 10 has: "0.1" becomes 1 / 10.
        return exponent >= 0 ? m * kExactPowers[exponent] : m / kExactPowers[-exponent];
    }
    // The mantissa lies between 1 and 10^19, so past these bounds the result is surely above the
    // largest double or below the smallest.
    if (exponent > 400) return std::numeric_limits<double>::infinity();
    if (exponent < -400) return 0.0;
    long double scaled = static_cast<long double>(mantissa) * std::pow(10.0L, static_cast<long double>(exponent));
    return static_cast<double>(scaled);
}

}  // namespace

// For "-12.50e1px" the mantissa becomes 1250 and the exponent -2, then -1 after "e1"; the result
// is -125 with 8 bytes consumed.
double ReadDecimalPrefix(std::string_view text, size_t* consumed) {
    size_t i = 0;
    const size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t mantissa = 0;
    int keptDigits = 0;
    int exponent = 0;  // decimal exponent applied to mantissa
    size_t digits = 0;
    for (; i < n && IsDigit(text[i]); ++i, ++digits) {
        if (keptDigits < kMantissaDigits) {
            if (mantissa != 0 || text[i] != '0') {
                mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
                ++keptDigits;
            }
        } else {
            ++exponent;  // a dropped integer digit still counts for magnitude
        }
    }
    if (i < n && text[i] == '.') {
        size_t afterPoint = i + 1;
        size_t j = afterPoint;
        for (; j < n && IsDigit(text[j]); ++j) {
            ++digits;
            if (keptDigits < kMantissaDigits) {
                if (mantissa != 0 || text[j] != '0') {
                    mantissa = mantissa * 10 + static_cast<uint64_t>(text[j] - '0');
                    ++keptDigits;
                }
                // Counted for leading zeros too: "0.005" gives mantissa 5 and exponent -3. Digits
                // beyond the kept 19 change neither.
                --exponent;
            }
        }
        // "5." is a number; "." alone is not.
        if (digits > 0) i = j;
    }
    if (digits == 0) {
        if (consumed) *consumed = 0;
        return 0.0;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        // Without a digit the "e" is not consumed, so "2em" yields 2 and leaves "em".
        if (j < n && IsDigit(text[j])) {
            int written = 0;
            for (; j < n && IsDigit(text[j]); ++j) {
                // Further digits are still consumed but no longer added, which keeps written below
                // 1000000.
                if (written < kExponentLimit) written = written * 10 + (text[j] - '0');
            }
            exponent += negativeExponent ? -written : written;
            i = j;
        }
    }
    if (consumed) *consumed = i;
    double value = Scale(mantissa, exponent);
    return negative ? -value : value;
}
