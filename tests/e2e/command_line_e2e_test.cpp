// SPDX-License-Identifier: Apache-2.0
// The built program's `veltrane help`, `veltrane convert --help` and
// `veltrane info --help`: which help each line prints and that it is
// whole and fits a terminal; its usage errors, two lines on standard
// error with status 2 and nothing written; and a mistyped command, refused
// before the classic line can take it.
#include "support/arguments.h"
#include "support/export_kinds.h"
#include "support/expected_texts.h"
#include "support/harness.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_help.h"
#include "core/kind_plan.h"

namespace {

// The lines of text that break a rule of a help text: longer than 80
// columns, or holding a tab or a character outside printable ASCII.
std::vector<std::string> unfitLines(const std::string& text)
{
    // Returning the lines themselves, not a yes or no, lets a failed comparison print what has to
    // be shortened or cleaned.
    std::vector<std::string> unfit;
    std::istringstream lines(text);
    std::string line;
    // getline drops the newline, so it counts neither as a column nor as an unprintable character.
    // A missing newline at the very end is not seen here; the test checks that separately.
    while (std::getline(lines, line)) {
        bool printable = true;
        for (char c : line)
            printable = printable && c >= ' ' && c <= '~';
        // A line of exactly 80 passes. size() counts bytes, which equals columns for printable
        // ASCII; other lines are reported anyway.
        if (line.size() > 80 || !printable)
            unfit.push_back(line);
    }
    return unfit;
}

// The words of want that text does not hold.
std::vector<std::string> missing(const std::string& text, const std::vector<std::string>& want)
{
    // A plain substring search, so neither order nor repetition is checked. The spaces and
    // newlines inside the wanted strings do the anchoring.
    std::vector<std::string> absent;
    for (const std::string& w : want)
        if (text.find(w) == std::string::npos)
            absent.push_back(w);
    return absent;
}

// A binary waveform file that a run must leave alone, and nothing else.
void writeInput(const TempDir& dir)
{
    // The header is made for 4 points to match the four samples, so that the input itself gives a
    // run no reason to refuse it.
    WfmSpec spec;
    spec.header = exampleHeader(4);
    writeFileBytes(dir.file("run1.wfm"), buildWfm(spec, {1, 2, 3, 4}));
}

}  // namespace

TEST(CommandLineHelp, OnStandardOutputWithStatusZero)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The expected texts come from the help functions themselves, so this table tests which text a
    // line selects, not what the text says. Help is also asked for after a complete request, as in
    // "convert -t csv run1.wfm --help", which must then convert nothing.
    const Case cases[] = {
        {{"help"}, commandsHelpText()},
        {{"help", "convert"}, convertHelpText()},
        {{"help", "info"}, infoHelpText()},
        {{"convert", "--help"}, convertHelpText()},
        {{"convert", "-h"}, convertHelpText()},
        {{"convert", "-t", "csv", "run1.wfm", "--help"}, convertHelpText()},
        {{"info", "--help"}, infoHelpText()},
        {{"info", "-h"}, infoHelpText()},
        {{"info", "--json", "run1.wfm", "-h"}, infoHelpText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        writeInput(dir);
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(std::vector<std::string>{"run1.wfm"}, listDir(dir.path()));
    }
}

TEST(CommandLineHelp, EachTextIsWholeAndFitsATerminal)
{
    // One wanted string per row of the kind table, so a kind added there needs its line in the
    // convert help. The name is padded to 9 columns: "csv" gets six spaces before ".csv". No name
    // may be longer than 9, as the unsigned subtraction would wrap to a huge count.
    std::vector<std::string> kinds;
    for (const OutputKindRow& kind : outputKindRows())
        kinds.push_back("  " + std::string(kind.name) + std::string(9 - std::string(kind.name).size(), ' ') + "." +
                        kind.extension + " ");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> want;
    };
    // The spaces around an option are part of the match: "  -r, --recursive " finds neither a
    // longer name nor another indent. Where a string ends in a newline, nothing may follow on that
    // line.
    const Case cases[] = {
        {{"help"},
         {"veltrane convert [OPTIONS] PATH...", "veltrane info [OPTIONS] PATH...", "veltrane help [convert|info]",
          "veltrane [flags] files", "veltrane --help", "veltrane help convert", "veltrane help info"}},
        {{"help", "convert"},
         {"Usage: veltrane convert [OPTIONS] PATH...\n", "  -t, --to KIND ", "  -o, --output PATH ",
          "  -r, --recursive ", "  -f, --force ", "  -j, --jobs N ", "  -v, --verbose ", "  -q, --quiet ",
          "      --bits 8|16 ", "      --byte-order lsb|msb\n", "      --encoding binary|ascii\n",
          "      --no-header ", "  -h, --help ", "  veltrane convert -t csv run1.wfm\n",
          "  veltrane convert -r -t npy -o out/ captures/\n"}},
        {{"help", "info"},
         {"Usage: veltrane info [OPTIONS] PATH...\n", "      --json ", "  -r, --recursive ", "  -h, --help ",
          "  veltrane info run1.wfm\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        RunResult run = runProgram(dir.path(), c.args);
        // Stops here on failure, since the checks below would only add noise about a text that is
        // not the help.
        ASSERT_EQ(0, run.status);
        EXPECT_EQ(std::vector<std::string>{}, unfitLines(run.out));
        EXPECT_EQ(std::vector<std::string>{}, missing(run.out, c.want));
        // Only the convert help lists the kinds. back() is valid because each row has at least one
        // argument.
        if (c.args.back() == "convert") {
            EXPECT_EQ(std::vector<std::string>{}, missing(run.out, kinds));
        }
        // back() on an empty string is undefined, so this must stop the test first.
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ('\n', run.out.back());
    }
}

TEST(CommandLineUsageErrors, TwoLinesStatusTwoAndNothingWritten)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string tryConvert = "Try 'veltrane convert --help'.\n";
    const std::string tryInfo = "Try 'veltrane info --help'.\n";
    const std::string tryHelp = "Try 'veltrane help'.\n";
    const Case cases[] = {
        // A kind given as an option, in any case, is named with -t.
        {{"convert", "--csv", "run1.wfm"}, "veltrane convert: unknown option '--csv'; did you mean '-t csv'?\n" + tryConvert},
        {{"convert", "--NPY=1", "run1.wfm"},
         "veltrane convert: unknown option '--NPY'; did you mean '-t npy'?\n" + tryConvert},
        {{"convert", "--sigrok", "run1.wfm"}, "veltrane convert: unknown option '--sigrok'\n" + tryConvert},
        {{"convert", "-x", "-t", "csv", "run1.wfm"}, "veltrane convert: unknown option '-x'\n" + tryConvert},
        {{"convert", "run1.wfm", "--to"}, "veltrane convert: option '--to' needs a value\n" + tryConvert},
        {{"convert", "-t", "xls", "run1.wfm"},
         "veltrane convert: '-t' takes csv, npy, wav, sr, svg, json, mat, " + h5Listed(", ") +
             "isf, wfm, raw, ascii, mathcad or pwl, not 'xls'\n" + tryConvert},
        {{"convert", "run1.wfm"}, "veltrane convert: no output kind: give --to KIND\n" + tryConvert},
        {{"convert", "-o", "run1.xls", "run1.wfm"},
         "veltrane convert: no output kind for 'run1.xls': give --to KIND\n" + tryConvert},
        {{"convert", "-t", "wfm", "--byte-order=lsb", "run1.wfm"},
         "veltrane convert: '--byte-order' does not apply to wfm\n" + tryConvert},
        {{"convert", "-t", "csv"}, "veltrane convert: no input: give a file or a folder\n" + tryConvert},
        {{"convert"}, "veltrane convert: no input: give a file or a folder\n" + tryConvert},
        {{"convert", "-t", "csv", "-"}, "veltrane convert: standard input ('-') needs -o\n" + tryConvert},
        {{"convert", "-vq", "-t", "csv", "run1.wfm"},
         "veltrane convert: '--verbose' and '--quiet' exclude each other\n" + tryConvert},
        {{"info", "--jsonl", "run1.wfm"}, "veltrane info: unknown option '--jsonl'\n" + tryInfo},
        {{"info", "--mat", "run1.wfm"},
         "veltrane info: unknown option '--mat'; did you mean 'veltrane convert -t mat'?\n" + tryInfo},
        {{"info", "--JSON", "run1.wfm"}, "veltrane info: unknown option '--JSON'\n" + tryInfo},
        {{"info", "-t", "csv", "run1.wfm"}, "veltrane info: unknown option '-t'\n" + tryInfo},
        {{"info"}, "veltrane info: no input: give a file or a folder\n" + tryInfo},
        {{"help", "x"}, "veltrane help: no help on 'x'\n" + tryHelp},
        {{"help", "--csv"}, "veltrane help: no help on '--csv'\n" + tryHelp},
        {{"help", "convert", "info"}, "veltrane help: one topic at a time, not 'info'\n" + tryHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        writeInput(dir);
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(std::vector<std::string>{"run1.wfm"}, listDir(dir.path()));
    }
}

// A first word that can only be a command mistyped is refused before
// anything is read or written; one that a file could have, or that is far
// from every command, stays the classic line's.
TEST(CommandLineMistyped, RefusedNearACommandClassicOtherwise)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> made;  // entries made before the run: a name ending in '/' a folder, in
                                        // '@' a symbolic link to nothing
        int status;
        std::string err;  // the refusal, or the classic line's messages
    };
    auto refused = [](const std::string& shown, const std::string& command) {
        return "veltrane: unknown command '" + shown + "'; did you mean 'veltrane " + command + "'?\n";
    };
    std::vector<Case> cases = {
        {{"inf", "run1.wfm"}, {}, 2, refused("inf", "info")},
        {{"conver", "-t", "csv", "run1.wfm"}, {}, 2, refused("conver", "convert")},
        {{"infos", "run1.wfm"}, {}, 2, refused("infos", "info")},
        {{"hlep"}, {}, 2, refused("hlep", "help")},
        {{"Info", "run1.wfm"}, {}, 2, refused("Info", "info")},
        // Two edits from info and from help: the first of them.
        {{"inlp", "run1.wfm"}, {}, 2, refused("inlp", "info")},
        // One edit is one character, whatever its bytes; the name is shown
        // as the messages show names.
        {{"inf\xe2\x82\xac", "run1.wfm"}, {}, 2, refused("inf\xe2\x82\xac", "info")},
        {{"inf\t", "run1.wfm"}, {}, 2, refused("inf\\t", "info")},
        // Anything of that name, an extension, too far, an option.
        {{"inf", "run1.wfm"}, {"inf"}, 0, "Don't know how to convert inf\nCreating run1.isf\n"},
        {{"hlep", "run1.wfm"}, {"hlep/"}, 0, "Don't know how to convert hlep\nCreating run1.isf\n"},
        {{"inf.wfm", "run1.wfm"}, {}, 1, "Error Converting inf.wfm\n"},
        {{"info.", "run1.wfm"}, {}, 0, "Don't know how to convert info.\nCreating run1.isf\n"},
        {{"xyzzy", "run1.wfm"}, {}, 0, "Don't know how to convert xyzzy\nCreating run1.isf\n"},
        {{"-help", "run1.wfm"}, {}, 1, usageText},
    };
#ifndef _WIN32
    cases.push_back({{"conver", "run1.wfm"}, {"conver@"}, 0, "Don't know how to convert conver\nCreating run1.isf\n"});
#endif
    Bytes converted;
    {
        TempDir dir;
        writeInput(dir);
        ASSERT_EQ(0, runProgram(dir.path(), {"run1.wfm"}).status);
        converted = readFileBytes(dir.file("run1.isf"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeInput(dir);
        writeFileText(dir.file("run1.isf"), "kept");
        std::vector<std::string> names = {"run1.isf", "run1.wfm"};
        for (const std::string& entry : c.made) {
            std::string name = entry.substr(0, entry.find_first_of("/@"));
            if (entry.back() == '/')
                makeDirectory(dir.file(name));
            else if (entry.back() == '@')
                std::filesystem::create_symlink("nowhere", dir.file(name));
            else
                writeFileText(dir.file(name), "");
            names.push_back(name);
        }
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(sortedNames(names), listDir(dir.path()));
        bool classicWrote = c.err.find("Creating run1.isf") != std::string::npos;
        EXPECT_EQ(asText(classicWrote ? converted : textBytes("kept")), asText(readFileBytes(dir.file("run1.isf"))));
    }
}
