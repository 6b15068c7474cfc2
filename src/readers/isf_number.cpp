// SPDX-License-Identifier: Apache-2.0
// The ISF number reader. The text is scanned here for the longest valid
// prefix; std::from_chars then rounds its digits, so that no C library's
// own reading of numbers is involved.
#include "readers/isf_number.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "header/byte_order.h"

namespace {

constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietNaN = 0x7FF8000000000000u;
constexpr std::uint64_t payloadMask = (std::uint64_t{1} << 51) - 1;
constexpr std::uint64_t infinityBits = 0x7FF0000000000000u;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of c as a digit of any base up to 36, or 36 when it is none.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 36;
}

bool isHexDigit(char c)
{
    return digitValue(c) < 16;
}

char lowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text begins with word (lower case) in any case.
bool startsWithWord(const char* text, const char* word)
{
    for (; *word; ++text, ++word)
        if (lowerCase(*text) != *word)
            return false;
    return true;
}

bool isNanChar(char c)
{
    return digitValue(c) < 36 || c == '_';
}

// Reads [begin, end) as an unsigned integer in C's notation; true when
// every character is used. A value too large saturates.
bool unsignedInteger(const char* begin, const char* end, std::uint64_t& value)
{
    int base = 10;
    const char* p = begin;
    if (p != end && *p == '0') {
        if (end - p > 2 && lowerCase(p[1]) == 'x' && isHexDigit(p[2])) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    if (p == end)
        return false;  // nothing at all: "nan()"
    value = 0;
    for (; p != end; ++p) {
        int digit = digitValue(*p);
        if (digit >= base)
            return false;
        auto d = static_cast<std::uint64_t>(digit);
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<std::uint64_t>(base))
            value = std::numeric_limits<std::uint64_t>::max();
        else
            value = value * static_cast<std::uint64_t>(base) + d;
    }
    return true;
}

// Reads "nan", then "(chars)" when it is complete; p is after "nan".
std::uint64_t nanBits(const char*& p)
{
    std::uint64_t bits = quietNaN;
    if (*p != '(')
        return bits;
    const char* begin = p + 1;
    const char* q = begin;
    while (isNanChar(*q))
        ++q;
    if (*q != ')')
        return bits;
    std::uint64_t payload;
    if (unsignedInteger(begin, q, payload))
        bits |= payload & payloadMask;
    p = q + 1;
    return bits;
}

// A saturating count of digit positions or an exponent.
constexpr long long saturation = 1'000'000'000'000LL;

long long saturatingAdd(long long a, long long b)
{
    long long sum = a + b;
    return sum > saturation ? saturation : sum < -saturation ? -saturation : sum;
}

// The digits of a mantissa: its first digit that is not zero sits at
// `order` (0 for the ones' place of the base, -1 for the first fractional
// digit); order is meaningless when there is none.
struct Mantissa {
    const char* end;
    bool anyDigit = false;
    bool nonZero = false;
    long long order = 0;
};

Mantissa scanMantissa(const char* p, bool (*isDigit)(char))
{
    Mantissa m;
    long long integerDigits = 0;
    for (; isDigit(*p); ++p) {
        m.anyDigit = true;
        if (m.nonZero)
            integerDigits = saturatingAdd(integerDigits, 1);
        else if (*p != '0') {
            m.nonZero = true;
            integerDigits = 1;
        }
    }
    if (m.nonZero)
        m.order = integerDigits - 1;
    if (*p == '.' && (m.anyDigit || isDigit(p[1]))) {
        ++p;
        long long position = -1;
        for (; isDigit(*p); ++p, position = saturatingAdd(position, -1)) {
            m.anyDigit = true;
            if (!m.nonZero && *p != '0') {
                m.nonZero = true;
                m.order = position;
            }
        }
    }
    m.end = p;
    return m;
}

// An exponent after its letter, when digits follow; p is moved past it.
long long scanExponent(const char*& p, char letter)
{
    if (lowerCase(*p) != letter)
        return 0;
    const char* q = p + 1;
    bool negative = *q == '-';
    if (*q == '+' || *q == '-')
        ++q;
    if (!isDecimalDigit(*q))
        return 0;
    long long exponent = 0;
    for (; isDecimalDigit(*q); ++q)
        exponent = saturatingAdd(exponent * 10 > saturation ? saturation : exponent * 10, *q - '0');
    p = q;
    return negative ? -exponent : exponent;
}

// Rounds the digits [begin, end) with from_chars. A number out of the range
// of double is an infinity when it is at least 1 (log2 of its first digit's
// place is at least 0), else a zero.
double roundedValue(const char* begin, const char* end, std::chars_format format, const Mantissa& m,
                    long long log2Order)
{
    if (!m.nonZero)
        return 0.0;
    double value = 0.0;
    std::from_chars_result result = std::from_chars(begin, end, value, format);
    if (result.ec == std::errc::result_out_of_range)
        return log2Order >= 0 ? bitsDouble(infinityBits) : 0.0;
    if (result.ec != std::errc() || result.ptr != end)
        return 0.0;  // not reached: the text was scanned as valid
    return value;
}

}  // namespace

double isfNumber(const char* text, std::size_t* length)
{
    const char* p = text;
    while (isBlank(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;

    std::uint64_t bits;
    if (startsWithWord(p, "inf")) {
        p += startsWithWord(p, "infinity") ? 8 : 3;
        bits = infinityBits;
    } else if (startsWithWord(p, "nan")) {
        p += 3;
        bits = nanBits(p);
    } else if (p[0] == '0' && lowerCase(p[1]) == 'x' &&
               (isHexDigit(p[2]) || (p[2] == '.' && isHexDigit(p[3])))) {
        const char* begin = p + 2;
        Mantissa m = scanMantissa(begin, isHexDigit);
        p = m.end;
        long long exponent = scanExponent(p, 'p');
        // 16^k x 2^e is at least 1 about where 4k + e is at least 0; out of
        // range, the number is far from 1 either way.
        long long log2Order = saturatingAdd(4 * m.order, exponent);
        bits = doubleBits(roundedValue(begin, p, std::chars_format::hex, m, log2Order));
    } else {
        const char* begin = p;
        Mantissa m = scanMantissa(begin, isDecimalDigit);
        if (!m.anyDigit) {
            if (length)
                *length = 0;
            return 0.0;
        }
        p = m.end;
        long long exponent = scanExponent(p, 'e');
        // 10^k is at least 1 exactly when k is at least 0.
        long long log10Order = saturatingAdd(m.order, exponent);
        bits = doubleBits(roundedValue(begin, p, std::chars_format::general, m, log10Order));
    }
    if (length)
        *length = static_cast<std::size_t>(p - text);
    return bitsDouble(negative ? bits | signBit : bits);
}
