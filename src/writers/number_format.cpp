// SPDX-License-Identifier: Apache-2.0
// std::to_chars with an explicit precision is defined to give what printf
// gives for the same conversion and precision in the "C" locale; it only
// differs in being much faster. Values that are not finite never reach it:
// their spelling is this program's own.
#include "writers/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

char* copyText(char* out, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

}  // namespace

char* formatNonFinite(char* out, double value)
{
    if (std::isnan(value))
        return copyText(out, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value))
        return copyText(out, value < 0 ? "-inf" : "inf");
    return nullptr;
}

void useSeparators(char* first, char* last, char delimiter, char decimalPoint)
{
    // Both tests on the byte as it was: a select per byte, which the
    // compiler makes vector code of.
    for (char* c = first; c != last; ++c) {
        const char was = *c;
        *c = was == ',' ? delimiter : was == '.' ? decimalPoint : was;
    }
}

char* formatExponent(char* out, double value, int precision)
{
    if (!std::isfinite(value))
        return formatNonFinite(out, value);
    return std::to_chars(out, out + formatRoom, value, std::chars_format::scientific, precision).ptr;
}

char* formatGeneral(char* out, double value, int precision)
{
    if (!std::isfinite(value))
        return formatNonFinite(out, value);
    return std::to_chars(out, out + formatRoom, value, std::chars_format::general, precision).ptr;
}

char* formatShortest(char* out, double value)
{
    if (!std::isfinite(value))
        return formatNonFinite(out, value);
    // Without a precision, to_chars gives the shortest text that reads
    // back as the same double.
    return std::to_chars(out, out + formatRoom, value).ptr;
}

std::string generalText(double value)
{
    char text[formatRoom];
    char* end = formatGeneral(text, value, 6);
    return std::string(text, static_cast<std::size_t>(end - text));
}

// The time of a spreadsheet line is a number of ten significant digits. For
// 1e-12 <= |x| < 1e9 it is found here from the exact product of x and a
// power of ten, x x 10^q = y in [1e9, 1e10): the digits are y rounded to a
// whole number, which is y's integer part, plus one when y's fraction is
// above a half. The product is exact as a pair of doubles (hi + lo, Dekker's
// splitting, which needs every operation rounded to double as written:
// FLT_EVAL_METHOD 0 and no contraction into fused multiply-adds), and 10^q
// for q <= 22 is a double. A fraction of exactly a half, and every other
// magnitude, is left to formatExponent.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct ExactProduct {
    double hi;
    double lo;
};

ExactProduct exactProduct(double a, double b)
{
    constexpr double split = 134217729.0;  // 2^27 + 1
    double p = a * b;
    double ca = split * a;
    double ah = ca - (ca - a);
    double al = a - ah;
    double cb = split * b;
    double bh = cb - (cb - b);
    double bl = b - bh;
    double error = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, error};
}

constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* formatTimeExponent(char* out, double value)
{
#if FLT_EVAL_METHOD == 0
    double magnitude = std::fabs(value);
    if (magnitude >= 1e-12 && magnitude < 1e9) {
        // floor(log10 |x|), or one less: from the binary exponent.
        int binary = std::ilogb(magnitude);
        int exponent = static_cast<int>(std::floor(binary * 0.30102999566398120));
        ExactProduct y = exactProduct(magnitude, powersOfTen[9 - exponent]);
        if (y.hi > 1e10 || (y.hi == 1e10 && y.lo >= 0)) {
            ++exponent;
            y = exactProduct(magnitude, powersOfTen[9 - exponent]);
        }
        double whole = std::floor(y.hi);
        if (whole == y.hi && y.lo < 0)
            whole -= 1;
        // The fraction less a half, exactly, then its sign with lo added.
        double above = ((y.hi - whole) - 0.5) + y.lo;
        if (above != 0) {
            auto digits = static_cast<std::uint64_t>(whole);
            if (above > 0 && ++digits == 10000000000u) {
                digits = 1000000000u;
                ++exponent;
            }
            char* p = out;
            if (value < 0)
                *p++ = '-';
            auto lead = static_cast<unsigned>(digits / 1000000000u);
            auto rest = static_cast<unsigned>(digits % 1000000000u);
            p[0] = static_cast<char>('0' + lead);
            p[1] = '.';
            // Nine digits: the last one, then four pairs from the right.
            p[10] = static_cast<char>('0' + rest % 10);
            rest /= 10;
            for (int i = 8; i >= 2; i -= 2) {
                std::memcpy(p + i, digitPairs + 2 * (rest % 100), 2);
                rest /= 100;
            }
            p[11] = 'e';
            p[12] = exponent < 0 ? '-' : '+';
            std::memcpy(p + 13, digitPairs + 2 * (exponent < 0 ? -exponent : exponent), 2);
            return p + 15;
        }
    }
#endif
    return formatExponent(out, value, 9);
}
