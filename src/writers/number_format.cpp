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

std::string generalText(double value)
{
    char text[formatRoom];
    char* end = formatGeneral(text, value, 6);
    return std::string(text, static_cast<std::size_t>(end - text));
}
