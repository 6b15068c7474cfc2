// std::to_chars with an explicit precision is defined to give what printf
// gives for the same conversion and precision in the "C" locale; it only
// differs in being much faster. NaN and infinity come out as glibc spells
// them: "nan", "-nan", "inf", "-inf".
#include "writers/number_format.h"

#include <charconv>

char* formatExponent(char* out, double value, int precision)
{
    return std::to_chars(out, out + formatRoom, value, std::chars_format::scientific, precision).ptr;
}

char* formatGeneral(char* out, double value, int precision)
{
    return std::to_chars(out, out + formatRoom, value, std::chars_format::general, precision).ptr;
}

