// The bash completion offers the long options that the program's --help
// lists, and one output kind per line.
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// What the completion offers for the words of a line, the last one being
// completed.
std::vector<std::string> offers(const std::vector<std::string>& words)
{
    std::string script = "source '" + std::string(VELTRANE_SOURCE_DIR) +
                         "/tools/veltrane-completion.bash'; COMP_WORDS=(";
    for (const std::string& w : words)
        script += "'" + w + "' ";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _veltrane; printf '%s\\n' \"${COMPREPLY[@]}\"";
    TempDir dir;
    RunResult run = runCommand(dir.path(), "/bin/bash", {"-c", script});
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Completion, OffersTheLongOptionsOfTheHelp)
{
    TempDir dir;
    RunResult help = runProgram(dir.path(), {"--help"});
    ASSERT_EQ(0, help.status);
    std::vector<std::string> listed;
    static const std::regex option("\t(--[a-z]+)\t");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        listed.push_back((*it)[1]);
    std::sort(listed.begin(), listed.end());
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed, offers({"veltrane", "--"}));
}

TEST(Completion, OffersOneOutputKindPerLine)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"veltrane", "--s"}, {"--sigrok", "--svg"}},
        {{"veltrane", "-i", "--j"}, {"--json"}},
        {{"veltrane", "--svg", "run1.wfm", "--"}, {"--help", "--version"}},
        {{"veltrane", "--json", "--s"}, {}},
        {{"veltrane", "--svg"}, {"--svg"}},  // the word being completed does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(c.expected, offers(c.words));
    }
}
