// SPDX-License-Identifier: Apache-2.0
// UTF-8 checking and the two escapes.
#include "writers/text_escape.h"

#include <cstdint>

namespace {

// Decodes bytes from the input one code point at a time and encodes them again for XML, for JSON
// or for a terminal message. nextCodePoint is the single judge of what is well formed. The XML and
// JSON functions reach it through forEachCodePoint and append to the caller's string, keeping what
// that already holds. shownInMessage calls it directly, because it also needs the source bytes
// behind a code point.
constexpr char32_t replacement = 0xFFFD;

// The code point of the well-formed UTF-8 sequence at p (shortest form, no
// surrogates, at most U+10FFFF), advancing p past it; or U+FFFD for a byte
// that begins none, advancing p by that one byte.
char32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    // Reads without a bounds check, so p must be before end; both calling loops test that.
    unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int length;
    char32_t code;
    char32_t least;
    // C0 and C1 could only begin overlong forms and 80 to BF are continuation bytes, so these fall
    // through to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        ++p;
        return replacement;
    }
    // A sequence cut off by the end gives up its first byte alone; the bytes after it are then
    // judged on their own.
    if (end - p < length) {
        ++p;
        return replacement;
    }
    for (int k = 1; k < length; ++k) {
        unsigned char next = p[k];
        // Skipping just the lead keeps the byte that broke the sequence: E2 41 gives U+FFFD and
        // then "A".
        if ((next & 0xC0u) != 0x80) {
            ++p;
            return replacement;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800; ED A0 80
    // gives the surrogate D800; F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++p;
        return replacement;
    }
    p += length;
    return code;
}

// Checks nothing itself; code must be at most 0x10FFFF. U+20AC, for example, becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Calls each(code) for every code point of text, invalid bytes as U+FFFD.
template <typename Each>
void forEachCodePoint(std::string_view text, Each each)
{
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
        each(nextCodePoint(p, end));
}

}  // namespace

void appendXmlText(std::string& out, std::string_view text)
{
    forEachCodePoint(text, [&](char32_t code) {
        switch (code) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '"':
            out += "&quot;";
            return;
        case '\'':
            out += "&apos;";
            return;
        default:
            break;
        }
        // Neither C0 controls nor U+FFFE and U+FFFF are XML characters.
        if (code < 0x20 || code == 0xFFFE || code == 0xFFFF)
            code = replacement;
        appendUtf8(out, code);
    });
}

std::string shownInMessage(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        const unsigned char* start = p;
        char32_t code = nextCodePoint(p, end);
        // A genuine U+FFFD in the text takes three bytes (EF BF BD), so the length of one tells a
        // bad byte from it.
        bool invalid = code == replacement && p - start == 1;
        if (!invalid && code >= 0x20 && code != 0x7F && (code < 0x80 || code > 0x9F)) {
            out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
            continue;
        }
        // Goes byte by byte because a C1 control has two: U+0085 is shown as \xc2\x85.
        for (const unsigned char* b = start; b < p; ++b) {
            switch (*b) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\x";
                out += hex[*b >> 4];
                out += hex[*b & 0xF];
            }
        }
    }
    return out;
}

void appendJsonString(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    forEachCodePoint(text, [&](char32_t code) {
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20) {
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 0xF];
        } else {
            appendUtf8(out, code);
        }
    });
    out += '"';
}
