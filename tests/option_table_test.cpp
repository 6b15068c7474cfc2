// SPDX-License-Identifier: Apache-2.0
// The table of options: its rows can each be reached, and the manual page
// has an entry for every form of every row and for nothing else.
#include "support/harness.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

// The forms of a row as the command line gives them: -p and -p-, or --npy.
std::vector<std::string> forms(const CommandOption& option)
{
    if (option.kind == CommandOption::optionLetter)
        return {std::string("-") + option.letter, std::string("-") + option.letter + "-"};
    return {std::string("--") + option.name};
}

// The roff text of an entry's tag as the command line spells it: "\-" is a
// minus, "\(ti" a tilde. Other escapes are left as they stand.
std::string unescaped(const std::string& roff)
{
    std::string text;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff.compare(i, 2, "\\-") == 0) {
            text += '-';
            i += 1;
        } else if (roff.compare(i, 4, "\\(ti") == 0) {
            text += '~';
            i += 3;
        } else {
            text += roff[i];
        }
    }
    return text;
}

// The options that the manual page has an entry for: a ".TP" paragraph whose
// tag line is ".B" and one word that begins with a minus. Sorted.
std::vector<std::string> manualPageEntries(const std::string& page)
{
    std::vector<std::string> names;
    std::istringstream lines(page);
    std::string line;
    bool tagFollows = false;
    while (std::getline(lines, line)) {
        const std::string tag = ".B \\-";
        if (tagFollows && line.compare(0, tag.size(), tag) == 0 && line.find(' ', 3) == std::string::npos)
            names.push_back(unescaped(line.substr(3)));
        tagFollows = line.compare(0, 3, ".TP") == 0;
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OptionTable, EveryRowCanBeReached)
{
    std::set<char> letters;
    std::set<std::string> names;
    std::set<int> kinds;
    for (const CommandOption& option : commandOptions()) {
        if (option.kind == CommandOption::optionLetter) {
            SCOPED_TRACE(std::string("letter ") + option.letter);
            // The pass lowers the letter it reads; an upper-case row or a
            // second row of the same letter would never be found.
            EXPECT_FALSE(option.letter >= 'A' && option.letter <= 'Z');
            EXPECT_NE('\0', option.letter);
            EXPECT_TRUE(letters.insert(option.letter).second);
            EXPECT_NE(nullptr, option.apply);
            EXPECT_EQ(nullptr, option.name);
        } else {
            ASSERT_NE(nullptr, option.name);
            SCOPED_TRACE(std::string("--") + option.name);
            EXPECT_TRUE(names.insert(option.name).second);
            EXPECT_NE(nullptr, option.onText);  // its line in the help
            if (option.kind == CommandOption::outputKind) {
                EXPECT_TRUE(option.exportKind != ExportKind::standard);
                EXPECT_TRUE(kinds.insert(static_cast<int>(option.exportKind)).second);
            }
            if (option.kind == CommandOption::runFlag) {
                EXPECT_NE(nullptr, option.flag);
            }
        }
    }
    EXPECT_FALSE(letters.empty());
    EXPECT_FALSE(names.empty());
}

TEST(OptionTable, ManualPageHasAnEntryForEachFormAndNoOther)
{
    const std::string page = readFileText(std::string(VELTRANE_SOURCE_DIR) + "/docs/veltrane.1");
    std::vector<std::string> expected;
    for (const CommandOption& option : commandOptions())
        for (const std::string& form : forms(option))
            expected.push_back(form);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, manualPageEntries(page));
}

}  // namespace
