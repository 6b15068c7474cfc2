// SPDX-License-Identifier: Apache-2.0
// The fast formatting of the text outputs against the C library: every value
// must come out byte for byte as snprintf writes it with "%1.9le" (spreadsheet
// time), "%0.9lg" (spreadsheet value), "%1.7lg" (Mathcad value), "%lg" and
// "%d". Values of every class are compared: random bit patterns, integers,
// subnormals, signed zeros, infinities and NaNs, powers of ten, the neighbours
// of decimal rounding boundaries and the values the spreadsheet form computes.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "header/byte_order.h"
#include "writers/number_format.h"

namespace {

// The sanitizer build runs a tenth of the random values; the release build
// always compares well over a million values in all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int sanitizerScale = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int sanitizerScale = 10;
#else
constexpr int sanitizerScale = 1;
#endif
#else
constexpr int sanitizerScale = 1;
#endif

constexpr int randomCount = 1'000'000 / sanitizerScale;

std::string describe(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a (bits %016llx)", value, static_cast<unsigned long long>(doubleBits(value)));
    return text;
}

enum class Formatter { exponent, general, timeExponent };

struct DoubleConversion {
    const char* format;
    int precision;
    Formatter formatter;
};

constexpr DoubleConversion doubleConversions[] = {
    {"%1.9le", 9, Formatter::exponent},
    {"%0.9lg", 9, Formatter::general},
    {"%1.7lg", 7, Formatter::general},
    {"%lg", 6, Formatter::general},
    {"%1.9le", 9, Formatter::timeExponent},
};

char* formatWith(Formatter formatter, char* out, double value, int precision)
{
    switch (formatter) {
    case Formatter::exponent:
        return formatExponent(out, value, precision);
    case Formatter::general:
        return formatGeneral(out, value, precision);
    case Formatter::timeExponent:
        break;
    }
    return formatTimeExponent(out, value);
}

// Compares every conversion for every value; reports at most a few
// mismatches per conversion so that a broken routine gives a readable list.
void expectSameAsPrintf(const std::vector<double>& values)
{
    for (const DoubleConversion& c : doubleConversions) {
        int mismatches = 0;
        for (double value : values) {
#ifndef __GLIBC__
            // Other C libraries spell NaN their own way; the program spells
            // it as glibc does (NansAndInfinitiesAreSpelledTheSameEverywhere).
            if (std::isnan(value))
                continue;
#endif
            char expected[formatRoom + 1];
            int length = std::snprintf(expected, sizeof expected, c.format, value);
            ASSERT_GT(length, 0);
            ASSERT_LT(static_cast<std::size_t>(length), formatRoom);
            char actual[formatRoom];
            char* end = formatWith(c.formatter, actual, value, c.precision);
            std::string got(actual, static_cast<std::size_t>(end - actual));
            if (got != std::string(expected, static_cast<std::size_t>(length))) {
                ADD_FAILURE() << c.format << " of " << describe(value) << ": snprintf gives \"" << expected
                              << "\", the fast path \"" << got << "\"";
                if (++mismatches == 5)
                    break;
            }
        }
    }
}

// The value and its immediate neighbours on both sides.
void addWithNeighbours(std::vector<double>& values, double x)
{
    values.push_back(x);
    values.push_back(std::nextafter(x, HUGE_VAL));
    values.push_back(std::nextafter(x, -HUGE_VAL));
}

TEST(NumberFormat, RandomBitPatternsMatchPrintf)
{
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    values.reserve(randomCount);
    for (int i = 0; i < randomCount; ++i)
        values.push_back(bitsDouble(random()));
    expectSameAsPrintf(values);
}

TEST(NumberFormat, RandomValuesOfOrdinaryMagnitudeMatchPrintf)
{
    // Random bit patterns are spread over the whole exponent range; samples,
    // times and gains lie near 1, where "%lg" switches between its forms.
    std::mt19937_64 random(77);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::vector<double> values;
    for (int i = 0; i < 200'000 / sanitizerScale; ++i) {
        double x = mantissa(random) * std::pow(10.0, exponent(random));
        values.push_back(i % 2 ? -x : x);
    }
    expectSameAsPrintf(values);
}

TEST(NumberFormat, IntegersMatchPrintf)
{
    std::vector<double> values;
    for (int i = -70'000; i <= 70'000; ++i)
        values.push_back(i);
    // Around the switch to exponent form of each precision, and the edge of
    // exactly representable integers.
    for (double x : {99999.0, 999999.0, 1e6, 9999999.0, 1e7, 99999999.0, 999999999.0, 1e9, 9999999999.0, 1e10,
                     4294967295.0, 4294967296.0, 9007199254740991.0, 9007199254740992.0, 18446744073709551615.0}) {
        addWithNeighbours(values, x);
        addWithNeighbours(values, -x);
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 100'000 / sanitizerScale; ++i)
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random()) >> (random() % 63)));
    expectSameAsPrintf(values);
}

TEST(NumberFormat, SubnormalsMatchPrintf)
{
    std::vector<double> values = {DBL_MIN, -DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_TRUE_MIN, -DBL_TRUE_MIN,
                                  2 * DBL_TRUE_MIN, 3 * DBL_TRUE_MIN};
    std::mt19937_64 random(11);
    for (int i = 0; i < 100'000 / sanitizerScale; ++i) {
        std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
        if (mantissa == 0)
            mantissa = 1;
        if (i % 3 == 0)
            mantissa >>= random() % 52;  // the smallest ones too
        std::uint64_t sign = (i & 1) ? std::uint64_t{1} << 63 : 0;
        values.push_back(bitsDouble(sign | (mantissa == 0 ? 1 : mantissa)));
    }
    expectSameAsPrintf(values);
}

TEST(NumberFormat, ZerosInfinitiesAndNansMatchPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {0.0, -0.0, inf, -inf, nan, -nan, DBL_MAX, -DBL_MAX,
                                  std::numeric_limits<double>::signaling_NaN(),
                                  -std::numeric_limits<double>::signaling_NaN()};
    // NaNs with other payloads, of both signs.
    for (std::uint64_t payload : {std::uint64_t{1}, std::uint64_t{0x12345}, (std::uint64_t{1} << 52) - 1}) {
        values.push_back(bitsDouble(0x7FF0000000000000u | payload));
        values.push_back(bitsDouble(0xFFF0000000000000u | payload));
    }
    ASSERT_TRUE(std::signbit(values[5]));
    expectSameAsPrintf(values);
}

// NaN and infinity are spelled the same on every platform, in every
// conversion, whatever the C library's printf would write: a NaN keeps its
// sign whatever its payload, quiet or signalling.
TEST(NumberFormat, NansAndInfinitiesAreSpelledTheSameEverywhere)
{
    struct Case {
        std::uint64_t bits;
        const char* text;
    };
    const Case cases[] = {
        {0x7FF0000000000000u, "inf"},  {0xFFF0000000000000u, "-inf"}, {0x7FF8000000000000u, "nan"},
        {0xFFF8000000000000u, "-nan"}, {0x7FF0000000000001u, "nan"},  {0xFFF0000000000001u, "-nan"},
        {0x7FF4000000000000u, "nan"},  {0x7FFFFFFFFFFFFFFFu, "nan"},  {0xFFFFFFFFFFFFFFFFu, "-nan"},
        {0x7FF800000000007Bu, "nan"},  {0xFFF8000000000007u, "-nan"},
    };
    for (const Case& c : cases) {
        double value = bitsDouble(c.bits);
        for (const DoubleConversion& conversion : doubleConversions) {
            char text[formatRoom];
            char* end = formatWith(conversion.formatter, text, value, conversion.precision);
            EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), c.text)
                << conversion.format << " of " << describe(value);
        }
        EXPECT_EQ(generalText(value), c.text) << describe(value);
        char text[formatRoom];
        char* end = formatNonFinite(text, value);
        ASSERT_NE(end, nullptr) << describe(value);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), c.text) << describe(value);
    }
    char text[formatRoom] = "untouched";
    for (double finite : {0.0, -0.0, 1.0, -DBL_MAX, DBL_TRUE_MIN})
        EXPECT_EQ(formatNonFinite(text, finite), nullptr) << describe(finite);
    EXPECT_STREQ(text, "untouched");
}

TEST(NumberFormat, GeneralTextIsPercentLg)
{
    for (double value : {0.0, -0.0, 0.1, 2e-4, 123456.0, 1234567.0, -3.25e-12, DBL_MAX}) {
        char expected[formatRoom];
        std::snprintf(expected, sizeof expected, "%lg", value);
        EXPECT_EQ(generalText(value), expected) << describe(value);
    }
}

TEST(NumberFormat, PowersOfTenMatchPrintf)
{
    std::vector<double> values;
    for (int e = -324; e <= 308; ++e) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", e);
        double x = std::strtod(text, nullptr);
        addWithNeighbours(values, x);
        addWithNeighbours(values, -x);
        // Just below a power of ten every precision rounds up to it.
        std::snprintf(text, sizeof text, "9.99999999e%d", e);
        addWithNeighbours(values, std::strtod(text, nullptr));
    }
    expectSameAsPrintf(values);
}

TEST(NumberFormat, NeighboursOfRoundingBoundariesMatchPrintf)
{
    // Decimal numbers with one digit more than a conversion keeps, ending in
    // 5: the nearest double and its neighbours fall on either side of the
    // halfway point, and must round as the C library rounds them.
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> values;
    for (int digits : {6, 7, 9, 10}) {
        for (int i = 0; i < 50'000 / sanitizerScale; ++i) {
            std::string text = std::to_string(1 + random() % 9) + ".";
            for (int d = 1; d < digits; ++d)
                text += static_cast<char>('0' + random() % 10);
            text += "5e" + std::to_string(exponent(random));
            double x = std::strtod(text.c_str(), nullptr);
            addWithNeighbours(values, i % 2 ? -x : x);
        }
    }
    // Exact binary halves: the tie is decided by the rounding rule alone.
    for (double x : {0.5, 1.5, 2.5, 0.125, 0.375, 1.0000005, 2.00000025, 1.25e-7, 1048576.5, 8388608.5,
                     123456.5, 1234567.5, 123456789.5, 1234567890.5, 0.0001234565})
        addWithNeighbours(values, x);
    expectSameAsPrintf(values);
}

TEST(NumberFormat, ExactTiesAtTheTenthDigitMatchPrintf)
{
    // Odd multiples of 2^-k with eleven significant digits: the last is a 5
    // and stands exactly halfway between two ten-digit numbers.
    std::mt19937_64 random(29);
    std::vector<double> values;
    for (int wholeDigits = 1; wholeDigits <= 9; ++wholeDigits) {
        int k = 11 - wholeDigits;
        std::uint64_t low = 1;
        for (int d = 1; d < wholeDigits; ++d)
            low *= 10;
        for (int i = 0; i < 2'000 / sanitizerScale; ++i) {
            std::uint64_t whole = low + random() % (9 * low);
            std::uint64_t odd = (whole << k) | 1 | (random() & ((std::uint64_t{1} << k) - 1));
            double x = std::ldexp(static_cast<double>(odd), -k);
            addWithNeighbours(values, x);
            addWithNeighbours(values, -x);
            // The same digits further from the decimal point.
            addWithNeighbours(values, x * 1e-9);
        }
    }
    expectSameAsPrintf(values);
}

TEST(NumberFormat, SpreadsheetValuesMatchPrintf)
{
    // Y = G / 25 / 256 * w + O - G * P for every sample word, as the
    // spreadsheet and Mathcad forms compute it.
    struct Scale {
        double gain, offset, position;
    };
    const Scale scales[] = {{0.1, 0.0, 0.0}, {0.005, 0.0, 0.0}, {1.0, 0.0, 2.0}, {2e-3, 0.25, -1.5},
                            {5.0, -3.0, 0.5}, {0.02, 1e-3, 3.0}};
    std::vector<double> values;
    for (const Scale& s : scales) {
        for (int w = -32768; w <= 32767; ++w)
            values.push_back(s.gain / 25.0 / 256.0 * w + s.offset - s.gain * s.position);
    }
    expectSameAsPrintf(values);
}

TEST(NumberFormat, SpreadsheetTimesMatchPrintf)
{
    // T = (index - trigger) * S + offset over a long record.
    std::vector<double> values;
    for (double scale : {0.0002, 4e-9, 1e-6}) {
        double trigger = 1'000'000.0 * 50.0 / 100.0;
        for (std::uint32_t index = 0; index < 1'000'000; index += 7 * static_cast<std::uint32_t>(sanitizerScale))
            values.push_back((static_cast<double>(index) - trigger) * scale + 1e-3);
    }
    expectSameAsPrintf(values);
}

TEST(NumberFormat, IntegersMatchPrintfD)
{
    std::vector<int> values = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, -1, 1, 9, 10, -9, -10};
    for (int i = -32768; i <= 32767; ++i)
        values.push_back(i);
    std::mt19937 random(9);
    for (int i = 0; i < 100'000 / sanitizerScale; ++i)
        values.push_back(static_cast<int>(random()));
    int mismatches = 0;
    for (int value : values) {
        char expected[formatRoom];
        int length = std::snprintf(expected, sizeof expected, "%d", value);
        char actual[formatRoom];
        char* end = formatInt(actual, value);
        std::string got(actual, static_cast<std::size_t>(end - actual));
        if (got != std::string(expected, static_cast<std::size_t>(length))) {
            ADD_FAILURE() << "%d of " << value << ": snprintf gives \"" << expected << "\", the fast path \"" << got
                          << "\"";
            if (++mismatches == 5)
                break;
        }
    }
}

}  // namespace
