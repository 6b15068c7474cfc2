// SPDX-License-Identifier: Apache-2.0
// The ISF number reader: a table of spellings with the bits and the length
// each must give, the same on every platform. Where the C library is glibc,
// every spelling and a large set of generated ones are also read with
// strtod, which must agree bit for bit and in the characters it reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "header/byte_order.h"
#include "readers/isf_number.h"

namespace {

// Writes the bits as 16 hexadecimal digits with leading zeros, so two values in a failure message
// line up and differences in sign, exponent or last place can be seen.
std::string hexBits(std::uint64_t bits)
{
    // Sixteen digits and the terminating null take 17 of the 24 characters.
    char text[24];
    // The cast matches %llx, since std::uint64_t is unsigned long on some platforms and a
    // mismatched argument would be undefined.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// One row of the table: the text to read and the exact result, down to the last bit.
struct Spelling {
    const char* text;
    // The pattern of the double rather than its value, because a NaN compares unequal to itself
    // and -0 compares equal to 0, so comparing values would miss both.
    std::uint64_t bits;
    // Characters read from the start of text, with leading white space and the sign counted. Zero
    // means no number was found, and the bits are then those of +0.
    std::size_t length;
};

// Ties round to even: 9007199254740993 is 2^53 + 1, halfway between two doubles, and gives 2^53,
// while a nonzero digit far behind it rounds up. An incomplete exponent or prefix is left unread:
// "1e+" has length 1, and "0x" is just the zero. A NaN's number fills the low 51 bits and the
// quiet bit stays set, so nan(0x8000000000000), which is 2^51, adds nothing. Text in the
// parentheses that is no valid number, as in nan(08), is read but gives zero; a space or sign
// there ends the NaN after three characters.
const Spelling spellings[] = {
    {"0", 0x0000000000000000u, 1},
    {"-0", 0x8000000000000000u, 2},
    {"+0", 0x0000000000000000u, 2},
    {"1", 0x3ff0000000000000u, 1},
    {"-1", 0xbff0000000000000u, 2},
    {"0.1", 0x3fb999999999999au, 3},
    {"-0.1", 0xbfb999999999999au, 4},
    {"3.0E-5", 0x3eff75104d551d69u, 6},
    {"0.242099", 0x3fcefd199bb2788eu, 8},
    {"32.65", 0x4040533333333333u, 5},
    {"-0.049865", 0xbfa987e7c06e19b9u, 9},
    {"1.5e3", 0x4097700000000000u, 5},
    {"1.5E+3", 0x4097700000000000u, 6},
    {"2.5e-3", 0x3f647ae147ae147bu, 6},
    {".5", 0x3fe0000000000000u, 2},
    {"7.", 0x401c000000000000u, 2},
    {"-.25", 0xbfd0000000000000u, 4},
    {"00012.5000", 0x4029000000000000u, 10},
    {"1e", 0x3ff0000000000000u, 1},
    {"1e+", 0x3ff0000000000000u, 1},
    {"1e-", 0x3ff0000000000000u, 1},
    {"1.5ex", 0x3ff8000000000000u, 3},
    {"12abc", 0x4028000000000000u, 2},
    {"1..2", 0x3ff0000000000000u, 2},
    {"1e5.5", 0x40f86a0000000000u, 3},
    {"+-1", 0x0000000000000000u, 0},
    {"--1", 0x0000000000000000u, 0},
    {"-", 0x0000000000000000u, 0},
    {"+", 0x0000000000000000u, 0},
    {".", 0x0000000000000000u, 0},
    {"", 0x0000000000000000u, 0},
    {"   ", 0x0000000000000000u, 0},
    {"abc", 0x0000000000000000u, 0},
    {"  \t\n\v\f\r-2.5", 0xc004000000000000u, 11},
    {"0.1000000000000000055511151231257827021181583404541015625", 0x3fb999999999999au, 57},
    {"0.1000000000000000055511151231257827021181583404541015624", 0x3fb999999999999au, 57},
    {"9007199254740993", 0x4340000000000000u, 16},
    {"9007199254740993.0000000000000000001", 0x4340000000000001u, 36},
    {"1.7976931348623157e308", 0x7fefffffffffffffu, 22},
    {"1.7976931348623158e308", 0x7fefffffffffffffu, 22},
    {"1.7976931348623159e308", 0x7ff0000000000000u, 22},
    {"1e309", 0x7ff0000000000000u, 5},
    {"-1e309", 0xfff0000000000000u, 6},
    {"1e99999999999999999999", 0x7ff0000000000000u, 22},
    {"2.2250738585072014e-308", 0x0010000000000000u, 23},
    {"2.2250738585072011e-308", 0x000fffffffffffffu, 23},
    {"4.9406564584124654e-324", 0x0000000000000001u, 23},
    {"2.4703282292062328e-324", 0x0000000000000001u, 23},
    {"2.4703282292062327e-324", 0x0000000000000000u, 23},
    {"1e-400", 0x0000000000000000u, 6},
    {"-1e-400", 0x8000000000000000u, 7},
    {"1e-99999999999999999999", 0x0000000000000000u, 23},
    {"0e99999999999999999999", 0x0000000000000000u, 22},
    {"0.0000000000000000000000000000001e31", 0x3ff0000000000000u, 36},
    {"0x1p-3", 0x3fc0000000000000u, 6},
    {"0X1P-3", 0x3fc0000000000000u, 6},
    {"-0x1p-3", 0xbfc0000000000000u, 7},
    {"0x1.8p1", 0x4008000000000000u, 7},
    {"0x.8", 0x3fe0000000000000u, 4},
    {"0xA", 0x4024000000000000u, 3},
    {"0xa.Fp+2", 0x4045e00000000000u, 8},
    {"0x1p", 0x3ff0000000000000u, 3},
    {"0x1p+", 0x3ff0000000000000u, 3},
    {"0x", 0x0000000000000000u, 1},
    {"0xg", 0x0000000000000000u, 1},
    {"0x.", 0x0000000000000000u, 1},
    {"0x.p1", 0x0000000000000000u, 1},
    {"0xp1", 0x0000000000000000u, 1},
    {"0x1.fffffffffffff8p1023", 0x7ff0000000000000u, 23},
    {"0x1.fffffffffffff7ffp1023", 0x7fefffffffffffffu, 25},
    {"0x1p1024", 0x7ff0000000000000u, 8},
    {"0x1p-1074", 0x0000000000000001u, 9},
    {"0x1p-1075", 0x0000000000000000u, 9},
    {"0x1.000001p-1075", 0x0000000000000001u, 16},
    {"0x1.8p-1074", 0x0000000000000002u, 11},
    {"0x0.0000000000001p-1022", 0x0000000000000001u, 23},
    {"0x10000000000000000000001p0", 0x4570000000000000u, 27},
    {"0x1.00000000000008p0", 0x3ff0000000000000u, 20},
    {"0x1.00000000000008000001p0", 0x3ff0000000000001u, 26},
    {"0x1.00000000000018p0", 0x3ff0000000000002u, 20},
    {"0x0p99999999999999999", 0x0000000000000000u, 21},
    {"0x1p-99999999999999999", 0x0000000000000000u, 22},
    {"inf", 0x7ff0000000000000u, 3},
    {"INF", 0x7ff0000000000000u, 3},
    {"-inf", 0xfff0000000000000u, 4},
    {"+Inf", 0x7ff0000000000000u, 4},
    {"infinity", 0x7ff0000000000000u, 8},
    {"INFINITY", 0x7ff0000000000000u, 8},
    {"-InFiNiTy", 0xfff0000000000000u, 9},
    {"infinit", 0x7ff0000000000000u, 3},
    {"infinityx", 0x7ff0000000000000u, 8},
    {"in", 0x0000000000000000u, 0},
    {"i", 0x0000000000000000u, 0},
    {"infx", 0x7ff0000000000000u, 3},
    {"nan", 0x7ff8000000000000u, 3},
    {"NAN", 0x7ff8000000000000u, 3},
    {"-nan", 0xfff8000000000000u, 4},
    {"+nan", 0x7ff8000000000000u, 4},
    {"NaN", 0x7ff8000000000000u, 3},
    {"nanx", 0x7ff8000000000000u, 3},
    {"nan(", 0x7ff8000000000000u, 3},
    {"nan(1", 0x7ff8000000000000u, 3},
    {"nan()", 0x7ff8000000000000u, 5},
    {"nan(0)", 0x7ff8000000000000u, 6},
    {"nan(1)", 0x7ff8000000000001u, 6},
    {"nan(123)", 0x7ff800000000007bu, 8},
    {"-nan(1)", 0xfff8000000000001u, 7},
    {"NAN(0x10)", 0x7ff8000000000010u, 9},
    {"nan(0X1F)", 0x7ff800000000001fu, 9},
    {"nan(017)", 0x7ff800000000000fu, 8},
    {"nan(08)", 0x7ff8000000000000u, 7},
    {"nan(0x)", 0x7ff8000000000000u, 7},
    {"nan(0x1_)", 0x7ff8000000000000u, 9},
    {"nan(_a)", 0x7ff8000000000000u, 7},
    {"nan(abc)", 0x7ff8000000000000u, 8},
    {"nan(12 )", 0x7ff8000000000000u, 3},
    {"nan( 12)", 0x7ff8000000000000u, 3},
    {"nan(-1)", 0x7ff8000000000000u, 3},
    {"nan(+1)", 0x7ff8000000000000u, 3},
    {"nan(0x7ffffffffffff)", 0x7fffffffffffffffu, 20},
    {"nan(0x8000000000000)", 0x7ff8000000000000u, 20},
    {"nan(0xfffffffffffff)", 0x7fffffffffffffffu, 20},
    {"nan(18446744073709551615)", 0x7fffffffffffffffu, 25},
    {"nan(18446744073709551616)", 0x7fffffffffffffffu, 25},
    {"nan(99999999999999999999999)", 0x7fffffffffffffffu, 28},
    {"nan(0xFFFFFFFFFFFFFFFFF)", 0x7fffffffffffffffu, 24},
    {"-nan(0x7)", 0xfff8000000000007u, 9},
    {"nan(0b11)", 0x7ff8000000000000u, 9},
    {"nan(1)(2)", 0x7ff8000000000001u, 6},
};

TEST(IsfNumber, SpellingsGiveTheirBitsAndLength)
{
    for (const Spelling& s : spellings) {
        // No row has length 99, so a reader that fails to store the length can't pass by chance.
        std::size_t length = 99;
        double value = isfNumber(s.text, &length);
        EXPECT_EQ(hexBits(doubleBits(value)), hexBits(s.bits)) << '"' << s.text << '"';
        EXPECT_EQ(length, s.length) << '"' << s.text << '"';
        // The length pointer may be left out, and doing so must not change the value.
        EXPECT_EQ(doubleBits(isfNumber(s.text)), s.bits) << '"' << s.text << '"';
    }
}

TEST(IsfNumber, TheNumberEndsWhereTheValidPrefixEnds)
{
    // Whatever follows the number does not change it.
    for (const Spelling& s : spellings) {
        // None of these tails starts with a digit, so an ordinary decimal number can't grow; an
        // unfinished NaN or hexadecimal spelling still can.
        for (const char* tail : {";", " 5", "e", "p", "(", ")", "x"}) {
            std::string text = std::string(s.text) + tail;
            std::size_t length = 0;
            double value = isfNumber(text.c_str(), &length);
            // Equal lengths mean the reader stopped before the tail, so the row's bits must still
            // hold. With another length it read a different number: "0x" followed by "e" becomes
            // "0xe", which is 14 with length 3 instead of 0 with length 1, and "nan(1" followed by
            // ")" grows from 3 to 6.
            if (length != s.length)
                continue;  // the tail continued the number ("1" + "e" + ...)
            EXPECT_EQ(hexBits(doubleBits(value)), hexBits(s.bits)) << '"' << text << '"';
        }
    }
}

#ifdef __GLIBC__

// Takes the C library's answer as the expected one. Bits are compared, so the sign and payload of
// a NaN must agree too; the C standard leaves that payload to the implementation, which is why
// these tests are built for glibc only. strtod follows the locale's decimal point, so they rely on
// the "C" locale that a program starts in.
void expectSameAsStrtod(const std::string& text)
{
    char* end = nullptr;
    double expected = std::strtod(text.c_str(), &end);
    std::size_t length = 0;
    double value = isfNumber(text.c_str(), &length);
    ASSERT_EQ(hexBits(doubleBits(value)), hexBits(doubleBits(expected))) << '"' << text << '"';
    // strtod sets end to the start of the text when it finds no number, so the difference is 0
    // there, as in the table.
    ASSERT_EQ(length, static_cast<std::size_t>(end - text.c_str())) << '"' << text << '"';
}

TEST(IsfNumber, TableAgreesWithStrtod)
{
    // Also checks the table itself: a row with wrong expected bits can't pass both this test and
    // the first one.
    for (const Spelling& s : spellings)
        expectSameAsStrtod(s.text);
}

// Random strings over the characters that numbers are made of: signs,
// digits, points, exponent letters, hexadecimal prefixes, the words and the
// parentheses of a NaN.
TEST(IsfNumber, GeneratedSpellingsAgreeWithStrtod)
{
    // The pieces are chosen to join into edge cases: "inf" and "inity" form the long word, "0x"
    // and "p-1074" reach the smallest subnormal, and "17976931348623157" with an exponent comes
    // near the largest double. Most joins are malformed, which tests where reading stops.
    const std::vector<std::string> pieces = {
        "0", "1", "5", "9", "00", "123456789", "4503599627370497", ".", "e", "E", "p", "P", "+", "-", "x", "X",
        "0x", "a", "F", "inf", "inity", "nan", "(", ")", "_", " ", "e-3", "e+308", "e-320", "p-1074", "p1023",
        "999999999999999999999999", "0000000000000000000000", "5e-324", "17976931348623157"};
    // A fixed seed, with the remainder taken directly instead of through a distribution, gives the
    // same strings on every run, so a failure can be repeated.
    std::mt19937_64 random(1515);
    for (int i = 0; i < 200'000; ++i) {
        std::string text;
        // The remainder is 0 to 7, so each string has one to eight pieces and is never empty.
        auto count = 1 + random() % 8;
        for (std::uint64_t k = 0; k < count; ++k)
            text += pieces[random() % pieces.size()];
        expectSameAsStrtod(text);
    }
}

// Decimal and hexadecimal numbers of every magnitude, written with many
// digits: the rounding of each must be the C library's.
TEST(IsfNumber, GeneratedNumbersRoundAsStrtod)
{
    std::mt19937_64 random(31);
    for (int i = 0; i < 200'000; ++i) {
        // Random bits used as a double spread the exponents evenly, where random values from a
        // range would crowd near its top. Subnormals, infinities and NaNs come up as well. The
        // copy by memcpy is the defined way to reinterpret them.
        std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // Room to spare: a sign, a digit, the point, 19 more digits and an exponent such as e-308
        // make 27 characters.
        char text[64];
        int digits = static_cast<int>(random() % 20);
        // Odd rounds print in decimal with 0 to 19 digits after the point, even rounds in
        // hexadecimal with 0 to 13. Thirteen hexadecimal digits hold the whole 52-bit fraction of
        // a double, so more would add only zeros; 19, for example, becomes 5.
        if (i % 2)
            std::snprintf(text, sizeof text, "%.*e", digits, x);
        else
            std::snprintf(text, sizeof text, "%.*a", digits % 14, x);
        expectSameAsStrtod(text);
        // One digit more than the value has: halfway cases and their neighbours.
        std::snprintf(text, sizeof text, "%.17e5", x);
        expectSameAsStrtod(text);
    }
}

#endif

}  // namespace
