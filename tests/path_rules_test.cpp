// SPDX-License-Identifier: Apache-2.0
// Where the last path component of an argument begins, under the rules of
// both platforms, and what that makes of the extension and the output name:
// on POSIX systems '\' is an ordinary character, on Windows it ends a
// component as '/' does, and so does the ':' of a drive prefix.
#include <gtest/gtest.h>

#include <string>

#include "core/naming.h"
#include "support/harness.h"

namespace {

const char* ruleName(PathRule rule)
{
    return rule == PathRule::windows ? "windows" : "posix";
}

TEST(PathRules, LastComponentStart)
{
    struct Case {
        const char* name;
        std::size_t posix;
        std::size_t windows;
    };
    const Case cases[] = {
        {"run1.wfm", 0, 0},
        {"/x/y.wfm", 3, 3},
        {"a\\b.wfm", 0, 2},
        {"data.v2\\run1.wfm", 0, 8},
        {"C:run1.wfm", 0, 2},
        {"c:run1.wfm", 0, 2},
        {"C:", 0, 2},
        {"C:\\a\\b", 0, 5},
        {"C:/a", 3, 3},
        {"1:run1.wfm", 0, 0},    // not a drive letter
        {"ab:run1.wfm", 0, 0},   // a ':' elsewhere is no prefix
        {"\xC2\xB5:x", 0, 0},    // nor is a letter outside ASCII
        {"x/C:run1.wfm", 2, 2},  // a drive prefix begins the path
        {"\\\\server\\share.v1\\run1.wfm", 0, 18},
        {"a/b\\c", 2, 4},
        {"a\\b/c", 4, 4},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.posix, lastComponentStart(c.name, PathRule::posix)) << c.name;
        EXPECT_EQ(c.windows, lastComponentStart(c.name, PathRule::windows)) << c.name;
    }
}

class PathRuleNaming : public StateTest {};

TEST_F(PathRuleNaming, ExtensionAndOutputNameFollowTheRule)
{
    struct Case {
        const char* input;
        PathRule rule;
        const char* ext;
        const char* output;  // of a binary waveform input, default settings
    };
    const Case cases[] = {
        {"data.v2\\run1.wfm", PathRule::windows, "WFM", "data.v2\\run1.isf"},
        {"data.v2\\run1.wfm", PathRule::posix, "V2\\", "data.isf"},
        {"C:\\scope.data\\run1.WF1", PathRule::windows, "WF1", "C:\\scope.data\\run1.isf"},
        {"C:\\scope.data\\run1.WF1", PathRule::posix, "DAT", "C:\\scope.isf"},
        {"C:run1.wfm", PathRule::windows, "WFM", "C:run1.isf"},
        {"C:run1.wfm", PathRule::posix, "WFM", "C:run1.isf"},
        {"x.y/a.b\\run1.wfm", PathRule::windows, "WFM", "x.y/a.b\\run1.isf"},
        {"x.y/a.b\\run1.wfm", PathRule::posix, "B\\R", "x.y/a.isf"},
        {"data.v2\\", PathRule::windows, "", "data.v2\\.isf"},
        {"data.v2\\", PathRule::posix, "V2\\", "data.isf"},
        {"D:.wfm", PathRule::windows, "WFM", "D:.isf"},
        {"\\\\server\\share.v1\\run1.b.wfm", PathRule::windows, "B.W", "\\\\server\\share.v1\\run1.isf"},
        {"a.b/c.d/run1.Isf", PathRule::windows, "ISF", "a.b/c.d/run1.isf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + ", " + ruleName(c.rule));
        EXPECT_EQ(c.ext, fileExtension(c.input, c.rule));
        EXPECT_EQ(c.output, outputName(c.input, InputKind::wfm, ConversionSettings{}, c.rule));
    }
}

TEST(PathRules, TheHostRuleIsThePlatformsOwn)
{
#ifdef _WIN32
    EXPECT_EQ(PathRule::windows, hostPathRule);
    EXPECT_EQ("WFM", fileExtension("data.v2\\run1.wfm"));
#else
    EXPECT_EQ(PathRule::posix, hostPathRule);
    EXPECT_EQ("V2\\", fileExtension("data.v2\\run1.wfm"));
#endif
}

}  // namespace
