// SPDX-License-Identifier: Apache-2.0
// The bash completion offers the long options that the program's --help
// lists, one output kind per line, and exactly the options of the option
// pass's table: each letter in both forms until it stands on the line, each
// long option until it does. After convert, info and help it offers their
// options, the kinds and the form options' values, folders after -o and the
// names of waveform files otherwise.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

#include "cli/options.h"
#include "core/kind_plan.h"

namespace {

// What the completion offers for the words of a line, the last one being
// completed, run in the folder dir.
std::vector<std::string> offersIn(const std::string& dir, const std::vector<std::string>& words)
{
    // The program on the PATH, as where it is installed. The completion runs
    // it for its kinds; where the program is a foreign one (the cross
    // builds), a script of the same name in a folder of its own runs it
    // through the emulator, and stands for it where a line names it by path.
    std::string binary = VELTRANE_BINARY;
    std::vector<std::string> target = targetCommand(binary);
    TempDir wrapperDir;
    std::string program = binary;
    if (target.size() > 1) {
        program = wrapperDir.path() + "/veltrane";
        std::ofstream(program) << "#!/bin/sh\nexec " << targetCommandText(binary) << " \"$@\"\n";
        EXPECT_EQ(0, ::chmod(program.c_str(), 0755));
    }
    std::string script = "PATH='" + program.substr(0, program.rfind('/')) + "':\"$PATH\"; source '" +
                         std::string(VELTRANE_SOURCE_DIR) + "/tools/veltrane-completion.bash'; COMP_WORDS=(";
    for (const std::string& w : words)
        script += "'" + (w == binary ? program : w) + "' ";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _veltrane; printf '%s\\n' \"${COMPREPLY[@]}\"";
    RunResult run = runCommand(dir, "/bin/bash", {"-c", script});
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

// The same in an empty folder.
std::vector<std::string> offers(const std::vector<std::string>& words)
{
    TempDir dir;
    return offersIn(dir.path(), words);
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the kinds of `veltrane convert --to`, each after prefix.
std::vector<std::string> kindNames(const std::string& prefix)
{
    std::vector<std::string> names;
    // The names come from the table of kinds, so a new row is expected of the completion without a
    // change here.
    for (const OutputKindRow& kind : outputKindRows())
        names.push_back(prefix + kind.name);
    return sorted(names);
}

// The options that `veltrane help TOPIC` lists: the short and long forms
// that begin its lines ("  -t, --to KIND", "      --bits 8|16").
std::vector<std::string> helpOptions(const std::string& topic)
{
    TempDir dir;
    RunResult help = runProgram(dir.path(), {"help", topic});
    EXPECT_EQ(0, help.status) << help.err;
    // Both alternatives are four characters wide, so the long option has to begin in the same
    // column with or without a letter. "  -t, --to KIND" gives -t and --to, "      --bits 8|16"
    // gives --bits alone.
    static const std::regex line("^  (?:(-[a-z]), |    )(--[a-z][a-z-]*)");
    std::vector<std::string> names;
    std::istringstream lines(help.out);
    std::string text;
    std::smatch found;
    while (std::getline(lines, text))
        if (std::regex_search(text, found, line)) {
            // On a line with a long form only, group 1 takes no part in the match and would add an
            // empty name.
            if (found[1].matched)
                names.push_back(found[1]);
            names.push_back(found[2]);
        }
    // If the layout of the help changed and no line matched, an empty list could agree with an
    // empty offer and hide it.
    EXPECT_FALSE(names.empty()) << help.out;
    return sorted(names);
}

// The forms of a table row as the command line gives them: -p and -p-, or
// --npy.
std::vector<std::string> forms(const CommandOption& option)
{
    // A letter counts twice, since the completion has to offer both of its forms; every other row
    // has a name and one form.
    if (option.kind == CommandOption::optionLetter)
        return {std::string("-") + option.letter, std::string("-") + option.letter + "-"};
    return {std::string("--") + option.name};
}

// The forms of the rows that keep() accepts, sorted.
template <typename Keep>
std::vector<std::string> tableForms(Keep keep)
{
    std::vector<std::string> names;
    for (const CommandOption& option : commandOptions())
        if (keep(option))
            for (const std::string& form : forms(option))
                names.push_back(form);
    // The same order as in offersIn(), so the two lists compare directly.
    std::sort(names.begin(), names.end());
    return names;
}

bool isLetter(const CommandOption& option)
{
    return option.kind == CommandOption::optionLetter;
}

}  // namespace

TEST(Completion, OffersTheLongOptionsOfTheHelp)
{
    TempDir dir;
    RunResult help = runProgram(dir.path(), {"--help"});
    ASSERT_EQ(0, help.status);
    std::vector<std::string> listed;
    // The tabs on both sides tie the match to a column of the help, so an option named within a
    // sentence is not taken.
    static const std::regex option("\t(--[a-z][a-z-]*)\t");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        listed.push_back((*it)[1]);
    std::sort(listed.begin(), listed.end());
    // Stops here when nothing was found, as the comparison below would then prove nothing.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed, offers({"veltrane", "--"}));
}

TEST(Completion, OffersOneOutputKindPerLine)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    // One kind on the line rules out all the others: after --svg, "--" leaves just the five
    // options that are not kinds, and after --json, "--s" leaves nothing, as --sigrok and --svg
    // are both kinds. A letter such as -i rules out no kind.
    const Case cases[] = {
        {{"veltrane", "--s"}, {"--sigrok", "--svg"}},
        {{"veltrane", "-i", "--j"}, {"--json"}},
        {{"veltrane", "--svg", "run1.wfm", "--"}, {"--help", "--keep-going", "--no-clobber", "--verbose", "--version"}},
        {{"veltrane", "--json", "--s"}, {}},
        {{"veltrane", "--svg"}, {"--svg"}},  // the word being completed does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(c.expected, offers(c.words));
    }
}

TEST(Completion, OffersEveryOptionOfTheTableAndNoOther)
{
    // Equality works both ways: a row the completion lacks fails here, and so does an offer
    // without a row.
    EXPECT_EQ(tableForms(isLetter), offers({"veltrane", "-"}));
    EXPECT_EQ(tableForms([](const CommandOption& o) { return !isLetter(o); }), offers({"veltrane", "--"}));
}

TEST(Completion, LeavesOutALetterOnTheLineInEitherCase)
{
    for (const CommandOption& given : commandOptions()) {
        if (!isLetter(given))
            continue;
        // The line gets the letter in upper case with a minus behind it, "-P-" for p, and both
        // "-p" and "-p-" must go. A character outside a to z, such as 8, is used as it is.
        char upper = given.letter >= 'a' && given.letter <= 'z' ? static_cast<char>(given.letter - 'a' + 'A')
                                                                 : given.letter;
        SCOPED_TRACE(std::string("-") + upper);
        // Rows are told apart by address, which needs commandOptions() to hand out the same table
        // on each call.
        auto others = [&](const CommandOption& o) { return isLetter(o) && &o != &given; };
        EXPECT_EQ(tableForms(others), offers({"veltrane", std::string("-") + upper + "-", "-"}));
    }
}

TEST(Completion, LeavesOutALongOptionOnTheLineAndEveryKindAfterOne)
{
    for (const CommandOption& given : commandOptions()) {
        if (isLetter(given))
            continue;
        SCOPED_TRACE(given.name);
        bool kindGiven = given.kind == CommandOption::outputKind;
        // An option that is no kind removes itself alone, as --verbose does; a kind such as --svg
        // takes --json and --sigrok with it.
        auto offered = [&](const CommandOption& o) {
            return !isLetter(o) && &o != &given && !(kindGiven && o.kind == CommandOption::outputKind);
        };
        EXPECT_EQ(tableForms(offered), offers({"veltrane", std::string("--") + given.name, "--"}));
    }
}

TEST(Completion, OffersTheCommandsAtTheFirstWordOnly)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    // The folder is empty, so an empty word brings up commands only. An option before the word, as
    // in "-l c", already ends the place for a command. After help come the topics, without help
    // itself, and after one topic nothing more.
    const Case cases[] = {
        {{"veltrane", ""}, {"convert", "help", "info"}},
        {{"veltrane", "c"}, {"convert"}},
        {{"veltrane", "in"}, {"info"}},
        {{"veltrane", "-l", "c"}, {}},
        {{"veltrane", "convert", "c"}, {}},
        {{"veltrane", "help", ""}, {"convert", "info"}},
        {{"veltrane", "help", "i"}, {"info"}},
        {{"veltrane", "help", "convert", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.words));
        EXPECT_EQ(c.expected, offers(c.words));
    }
}

TEST(Completion, OffersTheOptionsOfConvertAndInfoThatTheirHelpLists)
{
    const std::vector<std::string> convertOptions = helpOptions("convert");
    const std::vector<std::string> infoOptions = helpOptions("info");
    std::vector<std::string> convertLong;
    for (const std::string& o : convertOptions)
        if (o.rfind("--", 0) == 0)
            convertLong.push_back(o);
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"veltrane", "convert", "-"}, convertOptions},
        {{"veltrane", "convert", "run1.wfm", "--"}, convertLong},
        {{"veltrane", "convert", "-r", "--b"}, {"--bits", "--byte-order"}},
        {{"veltrane", "convert", "--no"}, {"--no-header"}},
        {{"veltrane", "convert", "--de"}, {"--decimal-comma", "--delimiter"}},
        {{"veltrane", "convert", "--", "-"}, {}},  // after "--" only paths
        {{"veltrane", "info", "-"}, infoOptions},
        {{"veltrane", "info", "--j"}, {"--json"}},
        {{"veltrane", "info", "--to"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.words));
        EXPECT_EQ(c.expected, offers(c.words));
    }
}

TEST(Completion, OffersTheValuesOfConvertsOptions)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"veltrane", "convert", "-t", ""}, kindNames("")},
        {{"veltrane", "convert", "-r", "--to", ""}, kindNames("")},
        {{"veltrane", "convert", "--to", "s"}, {"sr", "svg"}},
        {{"veltrane", "convert", "--to", "=", ""}, kindNames("")},  // "--to=" as bash splits it
        {{"veltrane", "convert", "--to", "=", "a"}, {"ascii"}},
        {{"veltrane", "convert", "--to=ma"}, {"--to=mat", "--to=mathcad"}},
        {{"veltrane", "convert", "-tj"}, {"-tjson"}},
        {{"veltrane", "convert", "--bits", ""}, {"16", "8"}},
        {{"veltrane", "convert", "--byte-order", ""}, {"lsb", "msb"}},
        {{"veltrane", "convert", "--byte-order", "m"}, {"msb"}},
        {{"veltrane", "convert", "--encoding", ""}, {"ascii", "binary"}},
        {{"veltrane", "convert", "--encoding=b"}, {"--encoding=binary"}},
        // ';' quoted, so that the shell passes it on.
        {{"veltrane", "convert", "--delimiter", ""}, {",", "\\;", "tab"}},
        {{"veltrane", "convert", "--delimiter=t"}, {"--delimiter=tab"}},
        {{"veltrane", "convert", "-j", ""}, {}},
        {{"veltrane", "info", "-t", ""}, {}},
        // The kinds of the program named as in a checkout, by its path; a
        // program that cannot be run has none.
        {{VELTRANE_BINARY, "convert", "-t", ""}, kindNames("")},
        {{"no-such-veltrane", "convert", "-t", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.words));
        EXPECT_EQ(c.expected, offers(c.words));
    }
}

TEST(Completion, OffersWaveformFilesInAnyCaseAndFoldersAfterO)
{
    TempDir dir;
    for (const char* name : {"run1.wfm", "RUN2.WF1", "cap.Isf", "notes.txt", "run1.csv"})
        writeFileText(dir.file(name), "x");
    makeDirectory(dir.file("data"));
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> inputs = {"RUN2.WF1", "cap.Isf", "data", "run1.wfm"};
    const Case cases[] = {
        {{"veltrane", ""}, sorted({"RUN2.WF1", "cap.Isf", "convert", "data", "help", "info", "run1.wfm"})},
        {{"veltrane", "-l", ""}, inputs},
        {{"veltrane", "convert", ""}, inputs},
        {{"veltrane", "convert", "-t", "csv", "r"}, {"run1.wfm"}},
        {{"veltrane", "convert", "--", ""}, inputs},
        {{"veltrane", "info", "--json", ""}, inputs},
        {{"veltrane", "convert", "-o", ""}, {"data"}},
        {{"veltrane", "convert", "--output", "d"}, {"data"}},
        {{"veltrane", "convert", "--output=d"}, {"--output=data"}},
        // A pattern is the user's own; the walk's options take no value.
        {{"veltrane", "convert", "--exclude", ""}, {}},
        {{"veltrane", "convert", "--exclude=r"}, {}},
        {{"veltrane", "info", "--exclude", ""}, {}},
        {{"veltrane", "info", "--exclude", "=", "r"}, {}},
        {{"veltrane", "info", "--exclude=r"}, {}},
        {{"veltrane", "info", "--hidden", ""}, inputs},
        {{"veltrane", "convert", "-n", "--hidden", "r"}, {"run1.wfm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.words));
        EXPECT_EQ(c.expected, offersIn(dir.path(), c.words));
    }
}
