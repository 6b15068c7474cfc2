// The numbers of an ISF preamble (XINCR, YMULT, YOFF, YZERO, XZERO), read the
// same way on every platform, bit for bit: leading blanks, an optional
// sign, then the longest prefix that is a decimal number with an optional
// exponent ("-1.5e-3", ".5", "7."), a hexadecimal floating-point number
// ("0x1.8p-3", "0X.Cp1"), "inf" or "infinity", or "nan" with an optional
// "(chars)" of letters, digits and '_', all in any case. Decimal and
// hexadecimal numbers are rounded correctly to the nearest double (ties to
// even); too large a number is an infinity, too small one a zero, each with
// its sign. A NaN is the quiet NaN with the sign written; "nan(chars)" takes
// its payload from chars read as an unsigned integer in C's notation
// (decimal, 0 octal, 0x hexadecimal; too large a value saturates), the low
// 51 bits of the fraction, when chars are such an integer and nothing more.
#pragma once

#include <cstddef>

// The value of the number at the start of text (NUL-terminated). *length,
// when given, is the count of characters read: 0 when there is no number,
// and then the value is +0.
double isfNumber(const char* text, std::size_t* length = nullptr);
