// SPDX-License-Identifier: Apache-2.0
// The patterns of names that a walk leaves out: what each glob matches, a
// name or a path below the walked folder as written, and the walk of a
// small tree with them and with its hidden names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input_walk.h"
#include "support/harness.h"

namespace {

// Each row is one globMatches call with its expected answer. The check is an EXPECT, so one wrong
// row does not hide the rows after it, and the message quotes glob and text so that an empty one
// still shows.
TEST(WalkPattern, GlobsMatchAsTheirCharactersSay)
{
    struct Case {
        const char* glob;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"run1.wfm", "run1.wfm", true},
        {"run1.wfm", "run1.wfmx", false},
        {"run1.wfm", "Run1.wfm", false},  // case counts
        {"*.wfm", "run1.wfm", true},
        {"*.wfm", ".wfm", true},
        {"*.wfm", "run1.WFM", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*", "a", true},
        {"*a", "banana", true},
        {"*an*", "banana", true},
        {"b*n*n*", "banana", true},
        {"*x*", "banana", false},
        {"**a", "banana", true},
        {"a*b*c*d", "axbxcxbxcxd", true},
        {"a*b*c*d", "axbxcxbxcx", false},
        {"?", "a", true},
        {"?", "", false},
        {"??", "a", false},
        {"run?.wfm", "run7.wfm", true},
        {"run?.wfm", "run12.wfm", false},
        {"?\xC3\xA9?", "a\xC3\xA9z", true},      // a character of UTF-8 is one
        {"???", "\xC3\xA9t\xC3\xA9", true},
        {"??", "\xC3\xA9t\xC3\xA9", false},
        {"?", "\xFF", true},                       // a byte that begins none is one
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]", "b", true},
        {"[a-c]", "B", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "b", false},
        {"[^0-9]*", "x1", true},
        {"[^0-9]*", "1x", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},  // a range of code points
        {"[\xC3\xA0-\xC3\xBF]", "e", false},
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"[abc", "[abc", true},  // unclosed: the '[' is itself
        {"[abc", "a", false},
        // Nothing but a '/' itself matches a '/'.
        {"a/b", "a/b", true},
        {"*", "a/b", false},
        {"a*", "a/b", false},
        {"*/b", "a/b", true},
        {"*/*", "a/b", true},
        {"*/*", "a/b/c", false},
        {"*/*/*", "a/b/c", true},
        {"a?b", "a/b", false},
        {"a[!x]b", "a/b", false},
        {"a[/]b", "a/b", false},
        {"*a/b*c", "xa_a/bxcxc", true},
        {"*a/b*c", "xa/a/bc", false},
        {"old/*.wfm", "old/x.wfm", true},
        {"old/*.wfm", "old/sub/x.wfm", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, globMatches(c.glob, c.text)) << "'" << c.glob << "' against '" << c.text << "'";
}

// Many stars against a text they almost match: the one star taken back
// keeps the work in step with the lengths, so this ends at once.
TEST(WalkPattern, ManyStarsAgainstALongTextEnd)
{
    const std::string text(4000, 'a');
    std::string glob;
    // The glob becomes 200 times "a*", so it needs at least 200 of the 4000 letters and the last
    // star takes what is left.
    for (int i = 0; i < 200; ++i)
        glob += "a*";
    EXPECT_TRUE(globMatches(glob, text));
    // This is the costly case: the text holds no 'b', so the match must fail, and a matcher that
    // tried every way to share the letters among the stars would not end in any useful time.
    EXPECT_FALSE(globMatches(glob + "b", text));
}

TEST(WalkPattern, AsWrittenANameAPathOrAFolder)
{
    struct Case {
        const char* written;
        bool taken;
        // The last three fields are compared only where taken is true; a refused pattern promises
        // nothing about them.
        const char* glob;
        bool wholePath;
        bool foldersOnly;
    };
    // A '/' at the front or inside makes wholePath true, one at the end makes only foldersOnly
    // true, and the outer ones are dropped from the glob: "/old/" becomes "old" with both flags
    // set. Inner slashes stay as written, even doubled in "a//b". Where only slashes were written
    // no name is left, and the pattern is refused.
    const Case cases[] = {
        {"old", true, "old", false, false},
        {"*.isf", true, "*.isf", false, false},
        {"old/", true, "old", false, true},
        {"/old", true, "old", true, false},
        {"/old/", true, "old", true, true},
        {"a/b", true, "a/b", true, false},
        {"a/b/", true, "a/b", true, true},
        {"a//b", true, "a//b", true, false},
        {"", false, "", false, false},
        {"/", false, "", false, false},
        {"//", false, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        WalkPattern pattern;
        ASSERT_EQ(c.taken, walkPattern(c.written, pattern));
        if (!c.taken)
            continue;
        EXPECT_EQ(c.glob, pattern.glob);
        EXPECT_EQ(c.wholePath, pattern.wholePath);
        EXPECT_EQ(c.foldersOnly, pattern.foldersOnly);
    }
}

// The relative paths the walk of a small tree finds with the names it
// leaves out as filter says.
std::vector<std::string> walked(const TempDir& dir, const WalkFilter& filter)
{
    // The folder and a file inside it are both operands, so "d/.x.wfm" can turn up twice: once by
    // the walk, where the filter applies, and once as named. The paths are returned in the order
    // collectInputs gives them.
    WalkExclusion exclusion;
    exclusion.names = filter;
    std::vector<std::string> found;
    for (const InputEntry& entry : collectInputs({dir.file("d"), dir.file("d/.x.wfm")}, true, exclusion)) {
        EXPECT_EQ("", entry.failure) << entry.path;
        found.push_back(entry.relative);
    }
    return found;
}

TEST(WalkPattern, TheWalkLeavesOutWhatTheFilterNamesButNoOperand)
{
    TempDir dir;
    // Parents come before their children, so each folder has a place to be made in. "d/s/old.wfm"
    // is a folder with a waveform file's name, which shows whether a pattern for names also cuts
    // off a folder and what lies in it.
    for (const char* folder : {"d", "d/.cache", "d/old", "d/s", "d/s/old", "d/s/old.wfm"})
        makeDirectory(dir.file(folder));
    for (const char* file : {"d/.x.wfm", "d/a.wfm", "d/.cache/b.wfm", "d/old/c.wfm", "d/s/old/e.wfm", "d/s/old.wfm/f.wfm",
                             "d/s/g.isf", "d/s/h.wfm"})
        writeFileText(dir.file(file), "x");
    // The patterns go through walkPattern as a user's would, so the cases rest on the same reading
    // of slashes that the test above checks.
    auto filter = [](bool hidden, std::vector<const char*> patterns) {
        WalkFilter f;
        f.hiddenLeftOut = hidden;
        for (const char* written : patterns) {
            WalkPattern pattern;
            EXPECT_TRUE(walkPattern(written, pattern)) << written;
            f.excluded.push_back(pattern);
        }
        return f;
    };
    const std::string operand = ".x.wfm";  // the file named on the line, whatever its name
    struct Case {
        WalkFilter filter;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {filter(false, {}),
         {".cache/b.wfm", ".x.wfm", "a.wfm", "old/c.wfm", "s/g.isf", "s/h.wfm", "s/old/e.wfm", "s/old.wfm/f.wfm",
          operand}},
        {filter(true, {}), {"a.wfm", "old/c.wfm", "s/g.isf", "s/h.wfm", "s/old/e.wfm", "s/old.wfm/f.wfm", operand}},
        {filter(true, {"old"}), {"a.wfm", "s/g.isf", "s/h.wfm", "s/old.wfm/f.wfm", operand}},
        {filter(true, {"/old"}), {"a.wfm", "s/g.isf", "s/h.wfm", "s/old/e.wfm", "s/old.wfm/f.wfm", operand}},
        {filter(true, {"s/old"}), {"a.wfm", "old/c.wfm", "s/g.isf", "s/h.wfm", "s/old.wfm/f.wfm", operand}},
        {filter(true, {"old*/"}), {"a.wfm", "s/g.isf", "s/h.wfm", operand}},
        {filter(true, {"*.wfm"}), {"s/g.isf", operand}},
        {filter(true, {"s/*.wfm"}), {"a.wfm", "old/c.wfm", "s/g.isf", "s/old/e.wfm", operand}},
        {filter(true, {"*/*.wfm"}), {"a.wfm", "s/g.isf", "s/old/e.wfm", operand}},
        {filter(true, {"[ab].wfm", "?.isf"}), {"old/c.wfm", "s/h.wfm", "s/old/e.wfm", "s/old.wfm/f.wfm", operand}},
        {filter(true, {"OLD", "S"}), {"a.wfm", "old/c.wfm", "s/g.isf", "s/h.wfm", "s/old/e.wfm", "s/old.wfm/f.wfm",
                                      operand}},
        {filter(false, {"*.x.wfm", "s"}), {".cache/b.wfm", "a.wfm", "old/c.wfm", operand}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index is what tells the cases apart in a failure, as a filter has no text of its
        // own.
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].found, walked(dir, cases[i].filter));
    }
}

}  // namespace
