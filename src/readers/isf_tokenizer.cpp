// Tokens of the ISF preamble, in plain ASCII character classes: no byte of
// 128 or above is a letter or a digit.
#include "readers/isf_tokenizer.h"

#include "header/code_tables.h"

namespace {

bool isLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Stores characters of one class up to limit and pushes back the first one
// not stored. False when the input ends inside the token.
bool readRun(std::FILE* in, char* buffer, int limit, int c, int (*inClass)(int))
{
    int stored = 0;
    while (inClass(c) && stored < limit) {
        buffer[stored++] = static_cast<char>(c);
        c = std::getc(in);
    }
    if (c == EOF)
        return false;
    buffer[stored] = '\0';
    ungetc(c, in);
    return true;
}

int classifyName(const char* name)
{
    if (int code = symbolId(headerTok, name))
        return code;
    if (int code = symbolId(subHeaderTok, name))
        return code;
    if (upperSymbolId(sourceWfm, name) != 0)
        return TOKEN_SOURCE;
    return TOKEN_NAME;
}

}  // namespace

int isnamechar(int c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

int isnumchar(int c)
{
    return isDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '-' || c == '+';
}

int gettoken(std::FILE* in, char* buffer, int limit)
{
    if (limit < 1)
        limit = 1;
    if (limit > quotedStringLimit)
        limit = quotedStringLimit;
    int c = std::getc(in);
    while (c != EOF && !isLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '"')
        c = std::getc(in);
    if (c == EOF)
        return TOKEN_EOF;

    if (isLetter(c)) {
        if (!readRun(in, buffer, limit, c, isnamechar))
            return TOKEN_EOF;
        return classifyName(buffer);
    }
    if (c == '"') {
        int stored = 0;
        while ((c = std::getc(in)) != '"') {
            if (c == EOF)
                return TOKEN_EOF;
            if (stored < quotedStringLimit)
                buffer[stored++] = static_cast<char>(c);
        }
        buffer[stored] = '\0';
        return TOKEN_STRING;
    }
    if (!readRun(in, buffer, limit, c, isnumchar))
        return TOKEN_EOF;
    return TOKEN_NUMBER;
}
