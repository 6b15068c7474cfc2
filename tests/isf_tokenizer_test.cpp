// The ISF preamble tokenizer: classification of names against the keyword
// and source tables, numbers, quoted strings, the one character of push-back,
// the name and number limit and the end of the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "readers/isf_tokenizer.h"
#include "support/streams.h"

namespace {

// Runs gettoken over small streams and compares the codes and texts it returns with expected
// lists. Most tests go through tokensOf, which collects tokens until the end of the input, while
// those that care about the stream position or the buffer call gettoken directly. The inputs
// usually finish with a semicolon, because a name or number is returned only once a character
// after it has been read. The last test checks the two character predicates on their own.
struct Token {
    int code;
    std::string text;
    // Lets EXPECT_EQ compare whole token vectors element by element.
    bool operator==(const Token& other) const { return code == other.code && text == other.text; }
};

// GoogleTest finds this through the namespace of Token when it prints a mismatch, so it has to
// stay in the same namespace.
std::ostream& operator<<(std::ostream& os, const Token& t)
{
    return os << "(" << t.code << ", \"" << t.text << "\")";
}

// Every token up to and including the end of the input (code -1, no text).
std::vector<Token> tokensOf(const std::string& text, int limit = 80)
{
    std::FILE* f = streamOf(text);
    std::vector<Token> tokens;
    // The filler makes a missing terminator visible: the text of the first token would come back
    // with Z characters at its end.
    std::vector<char> buffer(tokenBufferSize + 16, 'Z');
    // Bounds the loop, so a tokenizer that never reports the end fails with a wrong list instead
    // of hanging the test.
    for (int guard = 0; guard < 10000; ++guard) {
        int code = gettoken(f, buffer.data(), limit);
        // Only the code is recorded at the end. What the buffer holds at that point is not
        // checked.
        if (code == TOKEN_EOF) {
            tokens.push_back({code, ""});
            break;
        }
        tokens.push_back({code, std::string(buffer.data())});
    }
    std::fclose(f);
    return tokens;
}

// Short names for the tables below. Keyword codes appear there as bare numbers, for example 4 for
// WFMPRE and 5 for CURVE.
constexpr int endOfInput = TOKEN_EOF;
constexpr int name = TOKEN_NAME;
constexpr int str = TOKEN_STRING;
constexpr int num = TOKEN_NUMBER;
constexpr int src = TOKEN_SOURCE;

}  // namespace

TEST(GetToken, ClassifiesEveryKindOfToken)
{
    struct Case {
        std::string text;
        std::vector<Token> tokens;
    };
    // Some rows show where a token stops. In "500ns" the 'n' cannot belong to a number, so a name
    // follows, while "2e5x" keeps its 'e'. A '.' is accepted inside a number but not as its start,
    // so ".5" yields "5". Source names are matched by case and range: REF64 and CH16 are sources,
    // REF65, CH17 and "Ch1" plain names.
    const Case cases[] = {
        {":WFMPRE:BYT_NR 1;", {{4, "WFMPRE"}, {6, "BYT_NR"}, {num, "1"}, {endOfInput, ""}}},
        {":CURVE #", {{5, "CURVE"}, {endOfInput, ""}}},
        // every preamble keyword with its own code
        {"BYT_NR BIT_NR ENCDG BN_FMT BYT_OR WFID NR_PT PT_FMT XUNIT XINCR XZERO PT_OFF YUNIT YMULT YOFF YZERO ;",
         {{6, "BYT_NR"}, {7, "BIT_NR"}, {8, "ENCDG"}, {9, "BN_FMT"}, {10, "BYT_OR"}, {12, "WFID"},
          {13, "NR_PT"}, {14, "PT_FMT"}, {15, "XUNIT"}, {16, "XINCR"}, {22, "XZERO"}, {17, "PT_OFF"},
          {18, "YUNIT"}, {19, "YMULT"}, {20, "YOFF"}, {21, "YZERO"}, {endOfInput, ""}}},
        {"XINCR 2.0E-6;", {{16, "XINCR"}, {num, "2.0E-6"}, {endOfInput, ""}}},
        {"-5.0e+03;", {{num, "-5.0e+03"}, {endOfInput, ""}}},
        {".5;", {{num, "5"}, {endOfInput, ""}}},           // '.' cannot begin a token
        {"1-2;", {{num, "1-2"}, {endOfInput, ""}}},        // not checked for form
        {"500ns;", {{num, "500"}, {name, "ns"}, {endOfInput, ""}}},
        {"2e5x;", {{num, "2e5"}, {name, "x"}, {endOfInput, ""}}},
        {"+ - ;", {{num, "+"}, {num, "-"}, {endOfInput, ""}}},
        {"CH1 MATH3 REF12 NETWORK REF64 CH16 ;",
         {{src, "CH1"}, {src, "MATH3"}, {src, "REF12"}, {src, "NETWORK"}, {src, "REF64"}, {src, "CH16"}, {endOfInput, ""}}},
        {"Ch1 ch1 REF65 CH17 ;", {{name, "Ch1"}, {name, "ch1"}, {name, "REF65"}, {name, "CH17"}, {endOfInput, ""}}},
        {"BYT_NRX CURVES wfmpre ;", {{name, "BYT_NRX"}, {name, "CURVES"}, {name, "wfmpre"}, {endOfInput, ""}}},
        {"A1_b2 Z ;", {{name, "A1_b2"}, {name, "Z"}, {endOfInput, ""}}},
        // separators and other characters that cannot begin a token
        {" \t\r\n:;,#._*\x01\x7F" "PT_OFF;", {{17, "PT_OFF"}, {endOfInput, ""}}},
        {"_abc;", {{name, "abc"}, {endOfInput, ""}}},
        {"\"Ch1, DC coupling, 2.0E-01 V/div\";", {{str, "Ch1, DC coupling, 2.0E-01 V/div"}, {endOfInput, ""}}},
        {"\"\";", {{str, ""}, {endOfInput, ""}}},
        {"\"a;b:c\r\n d\"x;", {{str, "a;b:c\r\n d"}, {name, "x"}, {endOfInput, ""}}},
        {"\"\"\"\"", {{str, ""}, {str, ""}, {endOfInput, ""}}},
        {"", {{endOfInput, ""}}},
        {" ;:\r\n", {{endOfInput, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << c.text << "'");
        EXPECT_EQ(c.tokens, tokensOf(c.text));
    }
}

// The order of the table decides. "PT" gives 14 for PT_FMT, and PT_OFF needs at least "PT_O".
// Keywords win over sources: "C" is CURVE although CH1 also begins with it, and "N" is NR_PT while
// "NE" can only be NETWORK. Moving an entry would change what short forms mean.
TEST(GetToken, AbbreviationsResolveToTheFirstEntryTheyBegin)
{
    const std::pair<const char*, int> cases[] = {
        {"WF", 4}, {"W", 4}, {"WFI", 12}, {"CU", 5}, {"C", 5}, {"X", 15}, {"XI", 16}, {"XZ", 22}, {"Y", 18},
        {"YM", 19}, {"YO", 20}, {"YZ", 21}, {"PT", 14}, {"PT_O", 17}, {"B", 6}, {"BI", 7}, {"BN", 9},
        {"E", 8}, {"N", 13}, {"NE", src}, {"M", src}, {"R", src}, {"RE", src},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ((std::vector<Token>{{code, text}, {endOfInput, ""}}), tokensOf(std::string(text) + ";"));
    }
}

// The parser depends on this: after CURVE it must still find the blank and the '#' in the stream.
// A quoted string differs, since its closing quote belongs to the token.
TEST(GetToken, PushesBackTheCharacterAfterANameOrNumber)
{
    struct Case {
        std::string text;
        int code;
        std::string tokenText;
        int next;  // the character read right after the token
    };
    const Case cases[] = {
        {"CURVE #250", 5, "CURVE", ' '},
        {"CURVE#250", 5, "CURVE", '#'},
        {"NR_PT;", 13, "NR_PT", ';'},
        {"500ns", num, "500", 'n'},
        {"12\"x\"", num, "12", '"'},
        {"abc\x80", name, "abc", 0x80},
        {"\"q\"Z", str, "q", 'Z'},  // the closing quote is consumed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::FILE* f = streamOf(c.text);
        char buffer[tokenBufferSize];
        EXPECT_EQ(c.code, gettoken(f, buffer, 80));
        EXPECT_EQ(c.tokenText, buffer);
        // Reads from the same stream, so a pushed-back character comes first. A byte of 0x80 is
        // returned as 128, not as a negative value.
        EXPECT_EQ(c.next, std::fgetc(f));
        std::fclose(f);
    }
}

// A longer run is split, not cut off: the remainder comes back as further tokens. Each piece is
// classified by itself, so with a limit of 2 "WFMPRE" becomes "WF", an abbreviation of WFMPRE,
// then the plain name "MP", then "RE", which begins a source name.
TEST(GetToken, NamesAndNumbersKeepAtMostLimitCharacters)
{
    std::string letters(85, 'a');
    // Changing letters reveal a character lost or doubled at the split. The second piece has to be
    // "cdefg", as 80 % 26 is 2.
    for (int i = 0; i < 85; ++i)
        letters[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ((std::vector<Token>{{name, letters.substr(0, 80)}, {name, letters.substr(80)}, {endOfInput, ""}}),
              tokensOf(letters + ";"));

    std::string digits(85, '7');
    EXPECT_EQ((std::vector<Token>{{num, std::string(80, '7')}, {num, "77777"}, {endOfInput, ""}}), tokensOf(digits + ";"));

    // The character that did not fit begins the next token: '_' is skipped.
    std::string underscore = std::string(80, 'q') + "_rest;";
    EXPECT_EQ((std::vector<Token>{{name, std::string(80, 'q')}, {name, "rest"}, {endOfInput, ""}}), tokensOf(underscore));

    // Exactly limit characters: one token.
    EXPECT_EQ((std::vector<Token>{{name, std::string(80, 'k')}, {endOfInput, ""}}), tokensOf(std::string(80, 'k') + ";"));

    // Other limits.
    EXPECT_EQ((std::vector<Token>{{4, "WF"}, {name, "MP"}, {src, "RE"}, {endOfInput, ""}}), tokensOf("WFMPRE;", 2));
    EXPECT_EQ((std::vector<Token>{{num, "1"}, {num, "2"}, {num, "3"}, {endOfInput, ""}}), tokensOf("123;", 1));
}

TEST(GetToken, QuotedStringsAreKeptUpTo1024Characters)
{
    std::string body(1024, 'x');
    // Cycling letters, so that a shifted or truncated copy does not compare equal.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('A' + i % 26);
    // Quoted strings are not bound by the 80-character limit.
    EXPECT_EQ((std::vector<Token>{{str, body}, {name, "end"}, {endOfInput, ""}}), tokensOf("\"" + body + "\"end;"));
    std::string ninety(90, 'v');
    EXPECT_EQ((std::vector<Token>{{str, ninety}, {endOfInput, ""}}), tokensOf("\"" + ninety + "\";"));

    // Beyond 1024 characters the rest up to the closing quote is dropped.
    std::string longer = body + "0123456789;NR_PT 5";
    // The dropped part contains ";NR_PT 5", which must not surface as tokens. Reading resumes
    // after the closing quote, with XINCR.
    EXPECT_EQ((std::vector<Token>{{str, body}, {16, "XINCR"}, {endOfInput, ""}}), tokensOf("\"" + longer + "\"XINCR;"));

    // Nothing is stored past the buffer.
    std::FILE* f = streamOf("\"" + std::string(5000, 'w') + "\";");
    // The 64 bytes past the official size act as a guard zone.
    std::vector<char> buffer(tokenBufferSize + 64, 'G');
    EXPECT_EQ(str, gettoken(f, buffer.data(), 80));
    EXPECT_EQ(std::string(1024, 'w'), buffer.data());
    // Begins at the first byte beyond the buffer a caller has to provide. ASSERT stops at the
    // first damaged byte rather than reporting each one.
    for (std::size_t i = tokenBufferSize; i < buffer.size(); ++i)
        ASSERT_EQ('G', buffer[i]) << "byte " << i;
    std::fclose(f);
}

TEST(GetToken, ANulByteInsideAQuotedStringEndsItsText)
{
    // The length of 23 is needed to carry the NUL, which would otherwise end the string after
    // "Average".
    std::string text = std::string("\"Average\0Sample\"BYT_OR;", 23);
    std::FILE* f = streamOf(text);
    char buffer[tokenBufferSize];
    EXPECT_EQ(str, gettoken(f, buffer, 80));
    EXPECT_STREQ("Average", buffer);
    // The rest of the string was consumed up to the closing quote.
    EXPECT_EQ(10, gettoken(f, buffer, 80));
    EXPECT_STREQ("BYT_OR", buffer);
    std::fclose(f);
}

// A token cut off by the end of the input is dropped, even if it spells a complete keyword, and an
// unclosed quote is treated the same way.
TEST(GetToken, EndOfInputInsideATokenIsTheEnd)
{
    const char* cases[] = {
        "CURVE",       // a name with nothing after it is lost
        ":WFMPRE",
        "500",
        "-",
        "\"no closing quote",
        "\"",
        "\"ends after a newline\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ((std::vector<Token>{{endOfInput, ""}}), tokensOf(text));
    }
    // The blank completes BYT_NR, so it is still returned. Only the unfinished value after it is
    // lost.
    EXPECT_EQ((std::vector<Token>{{6, "BYT_NR"}, {endOfInput, ""}}), tokensOf("BYT_NR 1"));
    EXPECT_EQ((std::vector<Token>{{6, "BYT_NR"}, {endOfInput, ""}}), tokensOf("BYT_NR \"1"));
}

TEST(GetToken, BytesOf128AndAboveAreSkipped)
{
    // The literal is split because a hex escape takes all hex digits that follow: "\xFF" would
    // swallow the C of CH2, and "\xE9" the digits 12.
    std::string text = "\x80\xC3\xA9\xFF" "CH2\xE9" "12\xB5;";
    // A high byte also ends a token, which is how CH2 and 12 are separated here.
    EXPECT_EQ((std::vector<Token>{{src, "CH2"}, {num, "12"}, {endOfInput, ""}}), tokensOf(text));
    // Inside a quoted string they are kept.
    EXPECT_EQ((std::vector<Token>{{str, "\xB5s"}, {endOfInput, ""}}), tokensOf("\"\xB5s\";"));
}

TEST(CharacterClasses, AreThoseOfPlainAscii)
{
    // Covers all byte values, including those from 128 up.
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // Spelled out as ranges instead of calling isalpha, whose answer can depend on the locale.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        // Compares truth only, so the functions may return any nonzero value for a match.
        EXPECT_EQ(letter || digit || c == '_', isnamechar(c) != 0);
        // Signs and the exponent letter count wherever they stand, which is why "1-2" is a single
        // number token.
        EXPECT_EQ(digit || c == '.' || c == 'E' || c == 'e' || c == '-' || c == '+', isnumchar(c) != 0);
    }
}
