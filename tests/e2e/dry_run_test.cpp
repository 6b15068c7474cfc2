// SPDX-License-Identifier: Apache-2.0
// `veltrane convert --dry-run` through the built program: the lines it
// says, its failures and status, held against what the same line then does
// when run (its --verbose lines, skips, failures and count), and nothing
// changed in the tree it looks at: no output, no folder, no temporary.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// The files of the cases: good ones (two of one time base), one whose
// output exists, a text, a cut one, one that is another's output, a walked
// folder with a hidden file, and an ISF file.
std::map<std::string, Bytes> dryRunFixture()
{
    Bytes cut = sineWfmFile(16);
    cut.resize(235);
    return {
        {"good.wfm", sineWfmFile(16)},
        {"good2.wfm", sineWfmFile(16)},
        {"old.wfm", sineWfmFile(16)},
        {"old.csv", textBytes("an instrument's own\n")},
        {"junk.wfm", textBytes("junk\n")},
        {"cut.wfm", cut},
        {"c.wfm", sineWfmFile(16)},
        {"c.csv", sineWfmFile(16)},
        {"d/one.wfm", sineWfmFile(16)},
        {"d/e/two.wfm", sineWfmFile(16)},
        {"d/._one.wfm", Bytes{0x00, 0x05, 0x16, 0x07}},
        {"p.isf", buildIsf(isfPreamble(16, true, true), sineSamples(16, false), true, true)},
    };
}

void writeTree(const std::string& root, const std::map<std::string, Bytes>& files)
{
    for (const auto& file : files) {
        fs::create_directories(fs::u8path(root + "/" + file.first).parent_path());
        writeFileBytes(root + "/" + file.first, file.second);
    }
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What a run of the line says, in the words of the dry run: its failures
// (standard error) apart from its other lines (standard output), which are
// its --verbose lines and skips with "would skip"; its count line, where it
// has one, as the dry run's.
struct Said {
    std::vector<std::string> lines;
    std::vector<std::string> failures;
    std::string count;
};

Said saidByTheRun(const std::string& err)
{
    Said said;
    const std::string skipped = ": exists; skipped";
    const std::string prefix = "veltrane: ";
    for (const std::string& line : linesOf(err)) {
        bool skip = line.size() > skipped.size() && line.compare(line.size() - skipped.size(), skipped.size(), skipped) == 0;
        static const std::regex countLine("([0-9]+) converted, ([0-9]+) skipped, ([0-9]+) failed");
        std::smatch count;
        if (std::regex_match(line, count, countLine)) {
            said.count = count.str(1) + " to convert, " + count.str(2) + " to skip" +
                         (count.str(3) != "0" ? ", " + count.str(3) + " failed" : "");
            continue;
        }
        if (skip)
            said.lines.push_back(line.substr(prefix.size(), line.size() - prefix.size() - skipped.size()) +
                                 ": exists; would skip");
        else if (line.rfind(prefix, 0) == 0)
            said.failures.push_back(line);
        else if (line.find(" -> ") != std::string::npos)
            said.lines.push_back(line);
    }
    return said;
}

TEST(DryRun, SaysWhatTheRunThenDoesAndChangesNothing)
{
    const std::string junk = "veltrane: junk.wfm: not a waveform file: it begins with \"junk\\n\"\n";
    struct Case {
        std::vector<std::string> args;  // after "convert"
        std::string out;
        std::string err;
        int status;
        bool asTheRun;  // the run of the line says the same
    };
    const Case cases[] = {
        {{"-t", "csv", "good.wfm", "old.wfm", "junk.wfm", "missing.wfm"},
         "good.wfm -> good.csv\nold.csv: exists; would skip\n1 to convert, 1 to skip, 2 failed\n",
         junk + "veltrane: missing.wfm: No such file or directory\n", 1, true},
        {{"-t", "csv", "-n", "-f", "old.wfm"}, "old.wfm -> old.csv\n1 to convert, 0 to skip\n", "", 0, true},
        {{"-t", "csv", "-n", "old.wfm"}, "old.csv: exists; would skip\n0 to convert, 1 to skip\n", "", 0, true},
        {{"-t", "csv", "-n", "-q", "good.wfm", "junk.wfm"}, "", junk, 1, true},
        {{"-nv", "-t", "csv", "good.wfm", "./good.wfm"}, "good.wfm -> good.csv\n1 to convert, 0 to skip, 1 failed\n",
         "veltrane: ./good.csv: also the output of good.wfm\n", 1, true},
        {{"-t", "csv", "-n", "-o", "good.wfm", "good.wfm"}, "0 to convert, 0 to skip, 1 failed\n",
         "veltrane: good.wfm: is the input good.wfm; not written\n", 1, true},
        {{"-t", "csv", "-n", "-f", "c.wfm", "c.csv"}, "0 to convert, 0 to skip, 2 failed\n",
         "veltrane: c.csv: is the input c.csv; not written\nveltrane: c.csv: also the output of c.wfm\n", 1, true},
        {{"-t", "wfm", "-n", "p.isf", "good.wfm"}, "p.isf -> p.wfm\n1 to convert, 0 to skip, 1 failed\n",
         "veltrane: good.wfm: a binary waveform file is not converted into one again\n", 1, true},
        {{"-t", "csv", "-n", "d"}, "0 to convert, 0 to skip, 1 failed\n",
         "veltrane: d: is a folder; give -r to walk it\n", 1, true},
        // The walk as the run walks; the output folder is not made.
        {{"-t", "npy", "-n", "-r", "d", "-o", "new/out/"},
         "d/e/two.wfm -> new/out/e/two.npy\nd/one.wfm -> new/out/one.npy\n2 to convert, 0 to skip\n", "", 0, true},
        {{"-t", "npy", "-n", "-r", "--hidden", "d", "-o", "new/"},
         "d/e/two.wfm -> new/e/two.npy\nd/one.wfm -> new/one.npy\n2 to convert, 0 to skip, 1 failed\n",
         "veltrane: d/._one.wfm: not a waveform file: it begins with \"\\x00\\x05\\x16\\x07\"\n", 1, true},
        {{"-t", "csv", "-n", "-o", "-", "good.wfm"}, "good.wfm -> -\n1 to convert, 0 to skip\n", "", 0, true},
        // One output of several inputs.
        {{"-t", "csv", "-n", "--merge", "-o", "m.csv", "good.wfm", "good2.wfm"},
         "good.wfm, good2.wfm -> m.csv\n1 to convert, 0 to skip\n", "", 0, true},
        {{"-t", "csv", "-n", "--merge", "-r", "-o", "m.csv", "d"}, "d/e/two.wfm, d/one.wfm -> m.csv\n1 to convert, 0 to skip\n",
         "", 0, true},
        {{"-t", "csv", "-n", "--merge", "-o", "old.csv", "good.wfm", "old.wfm"},
         "old.csv: exists; would skip\n0 to convert, 1 to skip\n", "", 0, true},
        {{"-t", "csv", "-n", "--merge", "-o", "m.csv", "good.wfm", "junk.wfm"}, "0 to convert, 0 to skip, 1 failed\n",
         junk, 1, true},
        {{"-t", "csv", "-n", "--merge", "-o", "m.csv", "good.wfm", "d"}, "0 to convert, 0 to skip, 1 failed\n",
         "veltrane: d: is a folder; give -r to walk it\n", 1, true},
        {{"-t", "csv", "-n", "--merge", "-f", "-o", "good.wfm", "good.wfm", "old.wfm"},
         "0 to convert, 0 to skip, 1 failed\n", "veltrane: good.wfm: is the input good.wfm; not written\n", 1, true},
        // What the run finds in a header or reads of standard input is not
        // looked at.
        {{"-t", "csv", "-n", "cut.wfm"}, "cut.wfm -> cut.csv\n1 to convert, 0 to skip\n", "", 0, false},
        {{"-t", "csv", "-n", "-o", "x.csv", "-"}, "- -> x.csv\n1 to convert, 0 to skip\n", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeTree(dir.path(), dryRunFixture());
        const std::map<std::string, Bytes> before = treeOf(dir.path());
        std::vector<std::string> args = {"convert", "--dry-run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult dry = runProgram(dir.path(), args);
        EXPECT_EQ(c.status, dry.status);
        EXPECT_EQ(c.out, dry.out);
        EXPECT_EQ(c.err, dry.err);
        EXPECT_TRUE(before == treeOf(dir.path()));
        if (!c.asTheRun)
            continue;

        // The line run (with -v unless quiet), its inputs converted one at
        // a time in order.
        const bool quiet = std::find(c.args.begin(), c.args.end(), "-q") != c.args.end();
        std::vector<std::string> run = {"convert", "-j", "1"};
        if (!quiet)
            run.push_back("-v");
        for (const std::string& arg : c.args)
            if (arg != "-n")
                run.push_back(arg == "-nv" ? "-v" : arg);
        RunResult done = runProgram(dir.path(), run);
        EXPECT_EQ(c.status, done.status) << done.err;
        Said said = saidByTheRun(done.err);
        std::vector<std::string> lines = linesOf(dry.out);
        if (!quiet) {
            if (!said.count.empty()) {
                EXPECT_EQ(said.count, lines.back());
            }
            lines.pop_back();
        }
        EXPECT_EQ(lines, said.lines);
        EXPECT_EQ(linesOf(dry.err), said.failures);
    }
}

// A named pipe is not opened: the dry run neither waits for a writer nor
// takes what the run is to read.
#ifndef _WIN32
TEST(DryRun, APipeIsNotRead)
{
    TempDir dir;
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    RunResult dry = runProgram(dir.path(), {"convert", "-n", "-t", "csv", "-o", "x.csv", "fifo"});
    EXPECT_EQ(0, dry.status);
    EXPECT_EQ("fifo -> x.csv\n1 to convert, 0 to skip\n", dry.out);
    EXPECT_EQ("", dry.err);
    EXPECT_EQ(std::vector<std::string>{"fifo"}, listDir(dir.path()));
}

// The same file under two names, each its own output: each is named as the
// input being converted, as the run names it.
TEST(DryRun, AnInputReachedByALinkIsNamedAsTheRunNamesIt)
{
    TempDir dir;
    writeFileBytes(dir.file("real.csv"), sineWfmFile(16));
    fs::create_symlink("real.csv", fs::u8path(dir.file("link.csv")));
    const std::string err = "veltrane: real.csv: is the input real.csv; not written\n"
                            "veltrane: link.csv: is the input link.csv; not written\n";
    RunResult dry = runProgram(dir.path(), {"convert", "-n", "-f", "-t", "csv", "real.csv", "link.csv"});
    EXPECT_EQ(1, dry.status);
    EXPECT_EQ("0 to convert, 0 to skip, 2 failed\n", dry.out);
    EXPECT_EQ(err, dry.err);
    RunResult run = runProgram(dir.path(), {"convert", "-f", "-t", "csv", "real.csv", "link.csv"});
    EXPECT_EQ(err + "0 converted, 0 skipped, 2 failed\nfailed: real.csv, link.csv\n", run.err);
}
#endif

}  // namespace
