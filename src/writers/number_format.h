// SPDX-License-Identifier: Apache-2.0
// Fast number formatting for the text outputs, byte for byte the same as the
// C library's printf conversions named below for every finite value. NaN
// and infinity are spelled here, the same on every platform: "nan", "-nan"
// (a NaN keeps its sign), "inf", "-inf". Each function writes into out,
// which has room for at least formatRoom characters, and returns the end of
// what it wrote (no NUL).
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

constexpr std::size_t formatRoom = 64;

char* formatExponent(char* out, double value, int precision);  // "%1.<precision>le"
char* formatGeneral(char* out, double value, int precision);   // "%0.<precision>lg"

// The shortest text that reads back as this very double ("0.1", "1e-06",
// "-0", "5"); nan and inf spelled as formatNonFinite spells them.
char* formatShortest(char* out, double value);

// "nan", "-nan", "inf" or "-inf" for a value that is not finite; nullptr,
// with nothing written, for a finite one.
char* formatNonFinite(char* out, double value);

// "%lg" as a string, for the preamble, the header dump and the Mathcad header.
std::string generalText(double value);

// "%d"; inline, for the ASCII list's per-sample path.
inline char* formatInt(char* out, int value)
{
    return std::to_chars(out, out + formatRoom, value).ptr;
}

// Rewrites text in [first, last), spreadsheet lines of numbers formatted
// here with ',' between the columns, for other separators: every ','
// becomes delimiter and every '.' decimalPoint. These numbers hold no ','
// ("nan" and "inf" no '.' either), so each byte changes for what it is.
void useSeparators(char* first, char* last, char delimiter, char decimalPoint);

// "%1.9le", the spreadsheet's time: the same bytes as formatExponent(out,
// value, 9), faster for the magnitudes that times have.
char* formatTimeExponent(char* out, double value);
