// SPDX-License-Identifier: Apache-2.0
// Runs of the built program that exercise the command line and the file
// pass: usage, bad options, dispatch by extension, the order of files, the
// first failure, the two refusals and overwriting an existing output.
#include "support/arguments.h"
#include "support/expected_texts.h"
#include "support/harness.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Four 8-bit samples in the high bytes of the short form's words.
const std::vector<std::uint16_t> samples = {0x1200, 0x3400, 0xFE00, 0x7F00};
// What -r makes of them: the high byte of each, one byte per sample.
const Bytes rawSamples = {0x12, 0x34, 0xFE, 0x7F};
// What -r -b- makes of them: the 8-bit values in decimal.
const std::string asciiSamples = "18,52,-2,127";

// The point count in the header comes from the words themselves, so the two cannot disagree.
Bytes shortWfm(const std::vector<std::uint16_t>& words)
{
    WfmSpec spec;
    spec.header = exampleHeader(static_cast<std::uint32_t>(words.size()));
    return buildWfm(spec, words);
}

// One element is one sample of 8 bits. The same two flags go to the preamble and to the data,
// which have to describe one layout.
Bytes isfFile(const std::vector<std::uint16_t>& bytes)
{
    return buildIsf(isfPreamble(static_cast<std::uint32_t>(bytes.size()), false, false), bytes, false, false);
}

// An empty command line is not an error: the status is 0, though the text goes to standard error.
// It also ends with the line about commands, which the usage shown for a bad option lacks.
TEST(Driver, NoArgumentShowsTheUsage)
{
    TempDir dir;
    RunResult run = runProgram(dir.path(), {});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(std::string(usageText) + commandsLine, run.err);
    EXPECT_EQ(std::vector<std::string>{}, listDir(dir.path()));
}

TEST(Driver, UnknownLetterShowsTheUsageAndConvertsNothing)
{
    // A lone "-" or "--" counts as a bad option here, not as a file name. In the last line the
    // repeated -p comes before the unknown -q, yet only the usage is shown, so repeats are
    // reported after all the letters have been checked.
    const std::vector<std::vector<std::string>> lines = {
        {"-q", "run1.wfm"},
        {"run1.wfm", "-"},
        {"run1.wfm", "--"},
        {"-9", "run1.wfm"},
        {"-i", "run1.wfm", "-a"},
        {"-p", "-p", "-q", "run1.wfm"},  // no duplicate message after all
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(joined(args));
        TempDir dir;
        // Kept so that the input can be compared byte for byte after the refusal.
        const Bytes input = shortWfm(samples);
        writeFileBytes(dir.file("run1.wfm"), input);
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(usageText, run.err);
        EXPECT_EQ(std::vector<std::string>{"run1.wfm"}, listDir(dir.path()));
        EXPECT_EQ(input, readFileBytes(dir.file("run1.wfm")));
    }
}

TEST(Driver, RepeatedLetterIsRefusedBeforeAnyFile)
{
    // Case and a trailing '-' do not make a different letter: -r repeats -R, and -p repeats -p-.
    // The repeat may also stand after the file name.
    const std::vector<std::vector<std::string>> lines = {
        {"-p", "-p-", "run1.wfm"},
        {"-r", "run1.wfm", "-R"},
        {"run1.wfm", "-i", "-I-"},
        {"-8", "-8", "run1.wfm", "unknown.txt"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(joined(args));
        TempDir dir;
        writeFileBytes(dir.file("run1.wfm"), shortWfm(samples));
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        // This is the whole of standard error, so in the last case unknown.txt is not reported:
        // the refusal comes before any file name is looked at.
        EXPECT_EQ(duplicateFlagsText, run.err);
        EXPECT_EQ(std::vector<std::string>{"run1.wfm"}, listDir(dir.path()));
    }
}

TEST(Driver, OptionsAloneDoNothing)
{
    TempDir dir;
    RunResult run = runProgram(dir.path(), {"-i", "-b-", "-x.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(std::vector<std::string>{}, listDir(dir.path()));
}

TEST(Driver, ReportsEachFileItCannotConvert)
{
    TempDir dir;
    writeFileBytes(dir.file("run1"), shortWfm(samples));
    writeFileBytes(dir.file("run1.b.wfm"), shortWfm(samples));
    // The extension starts at the first '.' after the last '/', so run1.b.wfm has the unknown
    // extension .b.wfm. A backslash does not separate folders, which makes the leading '.' of
    // .\run1.wfm the first one. Names that do not exist get the same message as those that do, and
    // the status stays 0.
    RunResult run = runProgram(dir.path(), {"run1", "run1.", "notes.txt", "run1.b.wfm", ".\\run1.wfm", "run1.wf"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Don't know how to convert run1\n"
              "Don't know how to convert run1.\n"
              "Don't know how to convert notes.txt\n"
              "Don't know how to convert run1.b.wfm\n"
              "Don't know how to convert .\\run1.wfm\n"
              "Don't know how to convert run1.wf\n",
              run.err);
    EXPECT_EQ((std::vector<std::string>{"run1", "run1.b.wfm"}), listDir(dir.path()));
}

TEST(Driver, ConvertsFilesInOrderAndSkipsUnknownOnes)
{
    TempDir dir;
    writeFileBytes(dir.file("a.wfm"), shortWfm(samples));
    // An extension in capitals is recognised, and the rest of the name keeps its case in B.wav.
    // The high bytes of these two words are 1 and 2.
    writeFileBytes(dir.file("B.WF1"), shortWfm({0x0100, 0x0200}));
    writeFileBytes(dir.file("c.isf"), isfFile({0x05, 0xFB, 0x80}));
    // The unknown name stands between good ones to show that it is passed over and the later files
    // are still converted.
    RunResult run = runProgram(dir.path(), {"-r", "a.wfm", "notes.txt", "B.WF1", "c.isf"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Creating a.wav\n"
              "Don't know how to convert notes.txt\n"
              "Creating B.wav\n"
              "Creating2 c.wav\n",
              run.err);
    // Capitals sort before small letters in the listing, so both B files come first.
    EXPECT_EQ((std::vector<std::string>{"B.WF1", "B.wav", "a.wav", "a.wfm", "c.isf", "c.wav"}), listDir(dir.path()));
    EXPECT_EQ(asText(rawSamples), asText(readFileBytes(dir.file("a.wav"))));
    EXPECT_EQ(asText({0x01, 0x02}), asText(readFileBytes(dir.file("B.wav"))));
    EXPECT_EQ(asText({0x05, 0xFB, 0x80}), asText(readFileBytes(dir.file("c.wav"))));
}

// Unlike an unknown extension, an input that cannot be opened stops the run with status 1.
TEST(Driver, FirstFailureEndsTheRun)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::vector<std::string> files;
    };
    // Outputs finished before the failure stay, so a.wav is listed in the first two cases. The
    // missing b.wav and c.wav show that later inputs were not reached, and no "Creating" line
    // appears for the input that failed.
    const Case cases[] = {
        {{"-r", "a.wfm", "missing.wfm", "b.wfm"},
         "Creating a.wav\nError Converting missing.wfm\n",
         {"a.wav", "a.wfm", "b.wfm", "c.isf"}},
        {{"-r", "a.wfm", "notes.txt", "missing.isf", "b.wfm", "c.isf"},
         "Creating a.wav\nDon't know how to convert notes.txt\nError Converting missing.isf\n",
         {"a.wav", "a.wfm", "b.wfm", "c.isf"}},
        {{"-r", "missing.WF1", "a.wfm"}, "Error Converting missing.WF1\n", {"a.wfm", "b.wfm", "c.isf"}},
        {{"-r", "dir/a.wfm", "b.wfm"}, "Error Converting dir/a.wfm\n", {"a.wfm", "b.wfm", "c.isf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), shortWfm(samples));
        writeFileBytes(dir.file("b.wfm"), shortWfm(samples));
        writeFileBytes(dir.file("c.isf"), isfFile({1, 2, 3}));
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(c.files, listDir(dir.path()));
    }
}

// All options are read before the first file is converted, so the three orders must give the same
// .asc file.
TEST(Driver, OptionsAfterTheFileNamesApplyToIt)
{
    const std::vector<std::vector<std::string>> lines = {
        {"run1.wfm", "-r", "-b-"},
        {"-r", "run1.wfm", "-b-"},
        {"-b-", "-r", "run1.wfm"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(joined(args));
        TempDir dir;
        writeFileBytes(dir.file("run1.wfm"), shortWfm(samples));
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Creating run1.asc\n", run.err);
        EXPECT_EQ((std::vector<std::string>{"run1.asc", "run1.wfm"}), listDir(dir.path()));
        EXPECT_EQ(asciiSamples, readFileText(dir.file("run1.asc")));
    }
}

// With no option an ISF input is already headed for ISF output and is refused. A -p after -w
// brings that choice back, while -w or -x alone selects the waveform format and refuses .wfm and
// .wf1 inputs, in capitals too.
TEST(Driver, RefusesToConvertAFileIntoItsOwnFormat)
{
    const char* const isfRefusal = "Can't convert .ISF file to .ISF file\n";
    const char* const wfmRefusal = "Can't convert .WFM file to .WFM file\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Later files are not looked at: converting b.wfm or c.isf would leave an
    // output beside it.
    const Case cases[] = {
        {{"run1.isf", "b.wfm"}, isfRefusal},
        {{"-w", "-p", "run1.isf", "b.wfm"}, isfRefusal},
        {{"-w", "run1.wfm", "c.isf"}, wfmRefusal},
        {{"-x", "run1.wfm", "c.isf"}, wfmRefusal},
        {{"-w", "run1.wf1", "c.isf"}, wfmRefusal},
        {{"-X", "RUN1.WFM", "c.isf"}, wfmRefusal},
        // The input is opened first: one that is not there fails instead.
        {{"missing.isf", "b.wfm"}, "Error Converting missing.isf\n"},
        {{"-w", "missing.wfm", "c.isf"}, "Error Converting missing.wfm\n"},
        {{"-x", "missing.wf1", "c.isf"}, "Error Converting missing.wf1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        // The list is in the order listDir returns, capitals first, because it is compared with
        // the listing directly. RUN1.WFM and run1.wfm must be two files, so the test needs a file
        // system that tells case apart.
        const std::vector<std::string> inputs = {"RUN1.WFM", "b.wfm", "c.isf", "run1.isf", "run1.wf1", "run1.wfm"};
        for (const std::string& name : inputs) {
            // The last three letters choose the builder, so that each input has the content its
            // extension promises.
            if (name.substr(name.size() - 3) == "isf")
                writeFileBytes(dir.file(name), isfFile({1, 2, 3}));
            else
                writeFileBytes(dir.file(name), shortWfm(samples));
        }
        const Bytes isfInput = readFileBytes(dir.file("run1.isf"));
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(inputs, listDir(dir.path()));
        // The input and the refused output would share one name, so the bytes are checked to show
        // that the input was not overwritten.
        EXPECT_EQ(isfInput, readFileBytes(dir.file("run1.isf")));
    }
}

TEST(Driver, IsfInputWithWfmAfterPreambleOptionBecomesAWaveformFile)
{
    // -p -w and -w leave the same settings, so the same file.
    Bytes reference;
    // The vector type is written out for both elements because a range-for cannot deduce a type
    // from nested braces alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-w", "run1.isf"}, std::vector<std::string>{"-p", "-w", "run1.isf"}}) {
        SCOPED_TRACE(joined(args));
        TempDir dir;
        writeFileBytes(dir.file("run1.isf"), isfFile({1, 2, 3}));
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Creating2 run1.wfm\n", run.err);
        EXPECT_EQ((std::vector<std::string>{"run1.isf", "run1.wfm"}), listDir(dir.path()));
        Bytes output = readFileBytes(dir.file("run1.wfm"));
        // The minimum keeps the iterator within the data when the output has fewer than 7 bytes;
        // the comparison then fails instead of reading past the end.
        EXPECT_EQ("LLWFM #", std::string(output.begin(), output.begin() + std::min<std::size_t>(7, output.size())));
        // The first pass stores its output and the second is compared with it. If the first output
        // were empty, the check of the opening bytes would already have failed.
        if (reference.empty())
            reference = output;
        else
            EXPECT_EQ(asText(reference), asText(output));
    }
}

// This older command line replaces an existing output without asking, where the convert command
// would skip it unless given -f.
TEST(Driver, OverwritesAnExistingOutputFile)
{
    TempDir dir;
    writeFileBytes(dir.file("run1.wfm"), shortWfm(samples));
    // Both old outputs are longer than the new ones, here 1000 bytes against 4, so bytes left over
    // from a file that was not truncated would show.
    writeFileText(dir.file("run1.wav"), std::string(1000, 'z'));
    writeFileText(dir.file("run1.asc"), "old text that is longer than the new one");
    RunResult run = runProgram(dir.path(), {"-r", "run1.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Creating run1.wav\n", run.err);
    EXPECT_EQ(asText(rawSamples), asText(readFileBytes(dir.file("run1.wav"))));

    run = runProgram(dir.path(), {"-r", "-b-", "run1.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Creating run1.asc\n", run.err);
    EXPECT_EQ(asciiSamples, readFileText(dir.file("run1.asc")));
}

TEST(Driver, NamesTheOutputBesideAnInputInAnotherDirectory)
{
    // Both names are relative to the work folder: arg is what the program is given, and output is
    // where the result must be found.
    struct Case {
        std::string arg;
        std::string output;
    };
    // The folder data.v2 has a '.' of its own, which must not be taken for the start of the
    // extension.
    const Case cases[] = {
        {"./run1.wfm", "run1.wav"},
        {"data.v2/run1.wfm", "data.v2/run1.wav"},
        {"../work/run1.wfm", "run1.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        TempDir dir;
        // The program runs in a folder inside the temporary directory, so that ../work leads back
        // to the same place.
        std::string work = dir.file("work");
        ASSERT_EQ(0, runCommand(dir.path(), "/bin/mkdir", {"-p", "work/data.v2"}).status);
        writeFileBytes(work + "/run1.wfm", shortWfm(samples));
        writeFileBytes(work + "/data.v2/run1.wfm", shortWfm(samples));
        RunResult run = runProgram(work, {"-r", c.arg});
        EXPECT_EQ(0, run.status);
        // Searching for '.' only after the last '/' skips the dots of folders. In data.v2/run1.wfm
        // the slash is at 7, so the search starts at 8, finds the '.' at 12 and leaves
        // data.v2/run1 before .wav is added.
        std::string shownName = c.arg.substr(0, c.arg.find('.', c.arg.rfind('/') + 1)) + ".wav";
        EXPECT_EQ("Creating " + shownName + "\n", run.err);
        // Reading the file through its own path shows that it was written beside its input, not
        // merely announced there.
        EXPECT_EQ(asText(rawSamples), asText(readFileBytes(work + "/" + c.output)));
    }
}

TEST(Driver, ConvertsAFileWithAVeryLongName)
{
    TempDir dir;
    // Each path component within the file system's limit; the argument
    // itself far longer than any fixed buffer.
    std::string arg = ".";
    // Each "/." names the same directory again, so the path grows without new folders. The whole
    // argument has 1 + 3800 + 1 + 200 + 4 = 4006 characters, still under the 4096 that Linux
    // allows for a path.
    for (int i = 0; i < 1900; ++i)
        arg += "/.";
    arg += "/" + std::string(200, 'n') + ".wfm";
    writeFileBytes(dir.file(std::string(200, 'n') + ".wfm"), shortWfm(samples));
    RunResult run = runProgram(dir.path(), {"-r", arg});
    EXPECT_EQ(0, run.status);
    // Only the last three letters change, so the message must repeat the long path uncut.
    std::string outArg = arg.substr(0, arg.size() - 3) + "wav";
    EXPECT_EQ("Creating " + outArg + "\n", run.err);
    EXPECT_EQ(asText(rawSamples), asText(readFileBytes(dir.file(std::string(200, 'n') + ".wav"))));
}

}  // namespace
