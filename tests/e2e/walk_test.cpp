// SPDX-License-Identifier: Apache-2.0
// What the walks of `veltrane convert -r` and `veltrane info -r` leave out,
// through the built program: the names that begin with '.' unless --hidden,
// and what --exclude matches, a folder with all below it; never a file or
// folder named on the line. convert's outputs and messages, and info's
// lines against those of each file found described alone.
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

Bytes isfFile(std::uint32_t points)
{
    return buildIsf(isfPreamble(points, true, true), sineSamples(points, false), true, true);
}

// The tree below "d": waveform files at several depths, hidden ones (the
// "._NAME" file that macOS leaves beside each file on a stick is no
// waveform file), folders named "old" at two depths, and a folder whose
// name is a waveform file's.
std::map<std::string, Bytes> walkedTree()
{
    const Bytes appleDouble = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00, 'M', 'a', 'c', ' ', 'O', 'S', ' ', 'X'};
    return {
        {"d/a.wfm", sineWfmFile(10)},
        {"d/._a.wfm", appleDouble},
        {"d/.Trash/t.wfm", sineWfmFile(11)},
        {"d/old/o.wfm", sineWfmFile(12)},
        {"d/s/g.isf", isfFile(13)},
        {"d/s/h.wfm", sineWfmFile(14)},
        {"d/s/old/e.wfm", sineWfmFile(15)},
        {"d/s/run.wfm/f.wfm", sineWfmFile(16)},
        {"d/x1.wfm", sineWfmFile(17)},
        {"d/x2.wfm", sineWfmFile(18)},
    };
}

void writeTree(const std::string& root, const std::map<std::string, Bytes>& tree)
{
    for (const auto& file : tree) {
        fs::create_directories(fs::u8path(root + "/" + file.first).parent_path());
        writeFileBytes(root + "/" + file.first, file.second);
    }
}

// The files below root by their path relative to it, with their bytes.
std::map<std::string, Bytes> filesBelow(const std::string& root)
{
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::u8path(root)))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(fs::u8path(root)).generic_u8string()] =
                readFileBytes(entry.path().u8string());
    return files;
}

const std::string junkFailure =
    "veltrane: d/._a.wfm: not a waveform file: it begins with \"\\x00\\x05\\x16\\x07\\x00\\x02\\x00\\x00Mac OS X\"\n";

struct WalkCase {
    std::vector<std::string> options;  // before the operands
    std::vector<std::string> operands;
    std::vector<std::string> found;    // the inputs, in the walk's order, as the walk names them
    std::string failures;              // the messages of inputs found that fail
};

// The cases that both commands walk alike.
const std::vector<WalkCase>& walkCases()
{
    static const std::vector<WalkCase> cases = {
        {{}, {"d"}, {"d/a.wfm", "d/old/o.wfm", "d/s/g.isf", "d/s/h.wfm", "d/s/old/e.wfm", "d/s/run.wfm/f.wfm",
                     "d/x1.wfm", "d/x2.wfm"}, ""},
        {{"--hidden"}, {"d"}, {"d/.Trash/t.wfm", "d/._a.wfm", "d/a.wfm", "d/old/o.wfm", "d/s/g.isf", "d/s/h.wfm",
                               "d/s/old/e.wfm", "d/s/run.wfm/f.wfm", "d/x1.wfm", "d/x2.wfm"}, junkFailure},
        // A name at any depth, and a folder with all below it.
        {{"--exclude", "old"}, {"d"}, {"d/a.wfm", "d/s/g.isf", "d/s/h.wfm", "d/s/run.wfm/f.wfm", "d/x1.wfm",
                                       "d/x2.wfm"}, ""},
        // The case counts.
        {{"--exclude", "OLD", "--exclude", "*.WFM"}, {"d"}, {"d/a.wfm", "d/old/o.wfm", "d/s/g.isf", "d/s/h.wfm",
                                                             "d/s/old/e.wfm", "d/s/run.wfm/f.wfm", "d/x1.wfm",
                                                             "d/x2.wfm"}, ""},
        // A path below the walked folder; one that begins with '/' is of
        // that folder's own names.
        {{"--exclude", "s/old", "--exclude=/x?.wfm"}, {"d"}, {"d/a.wfm", "d/old/o.wfm", "d/s/g.isf", "d/s/h.wfm",
                                                              "d/s/run.wfm/f.wfm"}, ""},
        {{"--exclude", "/old"}, {"d"}, {"d/a.wfm", "d/s/g.isf", "d/s/h.wfm", "d/s/old/e.wfm", "d/s/run.wfm/f.wfm",
                                        "d/x1.wfm", "d/x2.wfm"}, ""},
        {{"--exclude", "*/*.wfm"}, {"d"}, {"d/a.wfm", "d/s/g.isf", "d/s/old/e.wfm", "d/x1.wfm", "d/x2.wfm"}, ""},
        // A file's name and a folder's; a '/' last: folders alone.
        {{"--exclude", "*.wfm"}, {"d"}, {"d/s/g.isf"}, ""},
        {{"--exclude", "*.wfm/"}, {"d"}, {"d/a.wfm", "d/old/o.wfm", "d/s/g.isf", "d/s/h.wfm", "d/s/old/e.wfm",
                                          "d/x1.wfm", "d/x2.wfm"}, ""},
        {{"--exclude", "x[!1].wfm", "--exclude", "?.isf"}, {"d"}, {"d/a.wfm", "d/old/o.wfm", "d/s/h.wfm",
                                                                   "d/s/old/e.wfm", "d/s/run.wfm/f.wfm",
                                                                   "d/x1.wfm"}, ""},
        // What the line names is never left out: a hidden folder walked, a
        // file that a pattern matches; a hidden name found below it is.
        {{"--exclude", "a.wfm", "--exclude", "o*"}, {"d/a.wfm", "d/.Trash", "d/old"}, {"d/a.wfm", "d/.Trash/t.wfm"},
         ""},
        {{"--exclude", "*"}, {"d/s/run.wfm/f.wfm", "d/._a.wfm"}, {"d/s/run.wfm/f.wfm", "d/._a.wfm"}, junkFailure},
    };
    return cases;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += word + " ";
    return text;
}

TEST(Walk, ConvertLeavesOutWhatTheOptionsSay)
{
    // The csv of each input, as a conversion of it alone writes it.
    const std::map<std::string, Bytes> tree = walkedTree();
    TempDir alone;
    writeTree(alone.path(), tree);
    std::map<std::string, Bytes> csv;
    for (const auto& file : tree) {
        RunResult run = runProgram(alone.path(), {"convert", "-t", "csv", "-o", "-", file.first});
        if (run.status == 0)
            csv[file.first] = textBytes(run.out);
    }
    for (const WalkCase& c : walkCases()) {
        SCOPED_TRACE(joined(c.options) + joined(c.operands));
        TempDir dir;
        writeTree(dir.path(), tree);
        std::vector<std::string> args = {"convert", "-r", "-v", "-t", "csv", "-o", "out/"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        RunResult run = runProgram(dir.path(), args);

        std::string err;
        std::map<std::string, Bytes> outputs;
        std::size_t converted = 0;
        for (const std::string& input : c.found) {
            if (!csv.count(input))
                continue;
            // Below a walked folder, the path below it; a file named alone.
            std::string below = input;
            for (const std::string& operand : c.operands)
                if (input.rfind(operand + "/", 0) == 0)
                    below = input.substr(operand.size() + 1);
            if (below == input)
                below = input.substr(input.rfind('/') + 1);
            std::string output = below.substr(0, below.rfind('.')) + ".csv";
            err += input + " -> out/" + output + "\n";
            outputs[output] = csv.at(input);
            ++converted;
        }
        const std::size_t failed = c.found.size() - converted;
        EXPECT_EQ(failed > 0 ? 1 : 0, run.status);
        EXPECT_EQ("", run.out);
        // One thread's order: the failure of d/._a.wfm comes where it was found.
        std::string expectedErr = err;
        if (!c.failures.empty()) {
            std::size_t at = 0;
            for (const std::string& input : c.found) {
                if (input == "d/._a.wfm")
                    break;
                if (csv.count(input))
                    at = err.find('\n', at) + 1;
            }
            expectedErr.insert(at, c.failures);
        }
        if (c.found.size() > 1) {
            expectedErr += std::to_string(converted) + " converted, 0 skipped, " + std::to_string(failed) + " failed\n";
            if (failed > 0)
                expectedErr += "failed: d/._a.wfm\n";
        }
        EXPECT_EQ(expectedErr, run.err);
        EXPECT_EQ(outputs, filesBelow(dir.file("out")));
        std::map<std::string, Bytes> inputs = filesBelow(dir.path());
        for (auto it = inputs.begin(); it != inputs.end();)
            it = it->first.rfind("out/", 0) == 0 ? inputs.erase(it) : std::next(it);
        EXPECT_EQ(tree, inputs);
    }
}

TEST(Walk, InfoLeavesOutWhatConvertDoes)
{
    const std::map<std::string, Bytes> tree = walkedTree();
    TempDir dir;
    writeTree(dir.path(), tree);
    // Each file's line, described alone.
    std::map<std::string, std::string> lines;
    for (const auto& file : tree) {
        RunResult run = runProgram(dir.path(), {"info", "--json", file.first});
        if (run.status == 0)
            lines[file.first] = run.out;
    }
    for (const WalkCase& c : walkCases()) {
        SCOPED_TRACE(joined(c.options) + joined(c.operands));
        std::vector<std::string> args = {"info", "-r", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        RunResult run = runProgram(dir.path(), args);
        std::string out;
        for (const std::string& input : c.found)
            if (lines.count(input))
                out += lines.at(input);
        EXPECT_EQ(c.failures.empty() ? 0 : 1, run.status);
        EXPECT_EQ(out, run.out);
        EXPECT_EQ(c.failures, run.err);
    }
}

// Without -r there is nothing to leave out: the files named are read.
TEST(Walk, TheOptionsWithoutAWalkChangeNothing)
{
    TempDir dir;
    writeTree(dir.path(), walkedTree());
    RunResult run = runProgram(dir.path(), {"convert", "-t", "csv", "--exclude", "*", "-v", "d/a.wfm", "d/x1.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("d/a.wfm -> d/a.csv\nd/x1.wfm -> d/x1.csv\n2 converted, 0 skipped, 0 failed\n", run.err);
    RunResult info = runProgram(dir.path(), {"info", "--json", "--hidden", "--exclude", "*", "d/a.wfm"});
    EXPECT_EQ(0, info.status);
    EXPECT_EQ(runProgram(dir.path(), {"info", "--json", "d/a.wfm"}).out, info.out);
}

TEST(Walk, APatternThatCanMatchNothingIsAUsageError)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"convert", "-r", "-t", "csv", "--exclude", "", "d"},
         "veltrane convert: '--exclude' takes a name or a path below the folder, not ''\n"
         "Try 'veltrane convert --help'.\n"},
        {{"convert", "-r", "-t", "csv", "--exclude=/", "d"},
         "veltrane convert: '--exclude' takes a name or a path below the folder, not '/'\n"
         "Try 'veltrane convert --help'.\n"},
        {{"convert", "-r", "-t", "csv", "d", "--exclude"},
         "veltrane convert: option '--exclude' needs a value\nTry 'veltrane convert --help'.\n"},
        {{"convert", "--hidden=yes", "d"},
         "veltrane convert: option '--hidden' takes no value\nTry 'veltrane convert --help'.\n"},
        {{"info", "-r", "--exclude", "//", "d"},
         "veltrane info: '--exclude' takes a name or a path below the folder, not '//'\n"
         "Try 'veltrane info --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeTree(dir.path(), walkedTree());
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(walkedTree(), filesBelow(dir.path()));
    }
}

}  // namespace
