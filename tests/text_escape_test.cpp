// SPDX-License-Identifier: Apache-2.0
// Text from the input made valid UTF-8 and escaped for XML and JSON, and
// names escaped for messages.
#include "writers/text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string fffd = "\xEF\xBF\xBD";

std::string asXml(const std::string& text)
{
    std::string out;
    appendXmlText(out, text);
    return out;
}

std::string asJson(const std::string& text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

}  // namespace

TEST(TextEscape, KeepsWellFormedUtf8AndReplacesEveryOtherByte)
{
    struct Case {
        std::string in;
        std::string out;  // as XML text, which changes nothing else here
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},  // 2, 3, 4 bytes
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                                      // U+10FFFF
        {"\x7F\xC2\x80", "\x7F\xC2\x80"},                                              // DEL, U+0080
        {"\xFF", fffd},
        {"\x80", fffd},                                    // a continuation byte alone
        {"\xC3(", fffd + "("},                             // a lead without its continuation
        {"\xE2\x82", fffd + fffd},                         // cut short at the end
        {"\xC0\xAF", fffd + fffd},                         // overlong '/'
        {"\xE0\x80\xAF", fffd + fffd + fffd},              // overlong, three bytes
        {"\xED\xA0\x80", fffd + fffd + fffd},              // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},   // above U+10FFFF
        {"\xF5\x80", fffd + fffd},
        {"a\xFF" "b", "a" + fffd + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(c.out, asXml(c.in));
        EXPECT_EQ("\"" + c.out + "\"", asJson(c.in));
    }
}

TEST(TextEscape, XmlHasEntitiesAndNoControlCharacters)
{
    EXPECT_EQ("a&amp;b&lt;c&gt;d&quot;e&apos;f", asXml("a&b<c>d\"e'f"));
    // XML 1.0 cannot carry C0 controls, not even as references, nor
    // U+FFFE and U+FFFF.
    EXPECT_EQ(fffd + fffd + fffd + fffd + fffd + "x", asXml(std::string("\0\x01\t\n\x1F", 5) + "x"));
    EXPECT_EQ(fffd + fffd, asXml("\xEF\xBF\xBE\xEF\xBF\xBF"));
}

TEST(TextEscape, JsonEscapesQuotesBackslashesAndControls)
{
    EXPECT_EQ("\"a\\\"b\\\\c/d\"", asJson("a\"b\\c/d"));
    EXPECT_EQ("\"\\u0000\\u0001\\u0009\\u000a\\u001f\x7f\"", asJson(std::string("\0\x01\t\n\x1F\x7F", 6)));
    EXPECT_EQ("\"<&>'\"", asJson("<&>'"));
}

TEST(TextEscape, MessagesShowControlsAndBytesThatAreNotUtf8Escaped)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"run 1.wfm", "run 1.wfm"},
        {"a\nb\rc\td.wfm", "a\\nb\\rc\\td.wfm"},
        {std::string("\0\x01\x1b[31m\x1f", 8), "\\x00\\x01\\x1b[31m\\x1f"},
        {"\x7F", "\\x7f"},                                           // DEL
        {"\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},                // C1 controls, NEL and CSI
        {"a\xFF" "b\xC3(", "a\\xffb\\xc3("},                         // bytes that begin no character
        {"\xE2\x82", "\\xe2\\x82"},                                  // cut short at the end
        {"C:\\data\\\"q\" 'r'", "C:\\data\\\"q\" 'r'"},              // backslashes and quotes as they are
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD"},
        {"\xC2\xA0", "\xC2\xA0"},                                    // U+00A0 is no control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(c.out, shownInMessage(c.in));
    }
}
