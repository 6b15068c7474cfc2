// SPDX-License-Identifier: Apache-2.0
// Runs of the built program where an output name reaches one of the user's
// inputs: through a symbolic link, a hard link, another spelling of the same
// name, or as a file that a later argument of the line names. Each is
// refused before a byte of the input changes. Around them, the outputs that
// must still be written: an existing file that is no input, /dev/null and a
// named pipe. And standard output on a full disk.
#include "support/arguments.h"
#include "support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Large enough that a conversion that went ahead would leave the file
// shorter or different: 200 KB of 16-bit samples.
constexpr std::uint32_t bigPoints = 100000;

Bytes shortWfm(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    return buildWfm(spec, sineSamples(points, false));
}

Bytes extendedWfm(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    spec.extended = true;
    spec.header.acqLength = points;
    spec.header.acqZoom = 1.0;
    spec.header.acqTrigPos = 0.5;
    spec.header.acqTrigPosRelRecLen = 0.5;
    spec.header.acqCharge = 6;
    spec.header.acqState = 1;
    return buildWfm(spec, sineSamples(points, true));
}

Bytes isfFile(std::uint32_t points, bool twoBytes)
{
    return buildIsf(isfPreamble(points, twoBytes, false), sineSamples(points, !twoBytes), twoBytes, false);
}

// Whole-file equality that reports the first difference, not the files.
testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual)
{
    auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (diff.first == expected.end() && diff.second == actual.end())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                       << "; they differ from byte " << (diff.first - expected.begin());
}

std::vector<std::string> withFile(std::vector<std::string> options, const std::string& file)
{
    options.push_back(file);
    return options;
}

std::string refusal(const std::string& creating, const std::string& output, const std::string& input,
                    const std::string& converted)
{
    return creating + " " + output + "\nveltrane: " + output + ": is the input " + input +
           "; not written\nError Converting " + converted + "\n";
}

// One input of each kind with the options that give its output, and the
// output's name.
struct KindCase {
    const char* input;
    Bytes bytes;
    std::vector<std::string> options;
    const char* output;
    const char* creating;
};

std::vector<KindCase> kindCases()
{
    return {
        {"run.wfm", shortWfm(bigPoints), {}, "run.isf", "Creating"},
        {"run.wfm", shortWfm(bigPoints), {"-b-"}, "run.asc", "Creating"},
        {"run.wf1", extendedWfm(bigPoints), {"-l"}, "run.csv", "Creating"},
        {"run.isf", isfFile(bigPoints, false), {"-w"}, "run.wfm", "Creating2"},
        {"run.isf", isfFile(bigPoints, true), {"-r"}, "run.wav", "Creating2"},
    };
}

// The same, and an export kind, written through a temporary renamed onto
// the output's name.
std::vector<KindCase> refusalCases()
{
    std::vector<KindCase> cases = kindCases();
    cases.push_back({"run.wfm", shortWfm(bigPoints), {"--npy"}, "run.npy", "Creating"});
    return cases;
}

TEST(SameFile, OutputNameLinkedToTheInputIsRefused)
{
    for (bool hardLink : {false, true}) {
        for (const KindCase& c : refusalCases()) {
            SCOPED_TRACE(std::string(hardLink ? "hard link " : "symbolic link ") + c.output + " -> " + c.input +
                         ", " + joined(c.options));
            TempDir dir;
            writeFileBytes(dir.file(c.input), c.bytes);
            if (hardLink)
                ASSERT_EQ(0, link(dir.file(c.input).c_str(), dir.file(c.output).c_str()));
            else
                ASSERT_EQ(0, symlink(c.input, dir.file(c.output).c_str()));
            RunResult run = runProgram(dir.path(), withFile(c.options, c.input));
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(refusal(c.creating, c.output, c.input, c.input), run.err);
            EXPECT_TRUE(sameBytes(c.bytes, readFileBytes(dir.file(c.input))));
            std::vector<std::string> entries = {c.input, c.output};
            std::sort(entries.begin(), entries.end());
            EXPECT_EQ(entries, listDir(dir.path()));
        }
    }
}

TEST(SameFile, OutputThatAnotherArgumentNamesIsRefused)
{
    // Every file stands for one of the user's: captures, a spreadsheet and a
    // sample file kept beside them.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"run.wfm", shortWfm(bigPoints)},
        {"run.isf", isfFile(bigPoints, false)},
        {"other.wfm", shortWfm(bigPoints)},
        {"run.csv", textBytes("0,1\r\n")},
        {"run.wav", textBytes("samples")},
        {"run.npy", textBytes("array")},
    };
    struct Case {
        std::vector<std::string> args;
        std::string expectedErr;
        std::vector<std::string> created;  // outputs made before the refusal
    };
    const Case cases[] = {
        // A later argument of the line names the output.
        {{"run.wfm", "run.isf"}, refusal("Creating", "run.isf", "run.isf", "run.wfm"), {}},
        // The same file spelled two ways, in both directions.
        {{"run.wfm", "./run.isf"}, refusal("Creating", "run.isf", "./run.isf", "run.wfm"), {}},
        {{"./run.wfm", "run.isf"}, refusal("Creating", "./run.isf", "run.isf", "./run.wfm"), {}},
        {{"run.wfm", "sub/../run.isf"}, refusal("Creating", "run.isf", "sub/../run.isf", "run.wfm"), {}},
        // An earlier argument names it.
        {{"-r", "run.wav", "run.wfm"},
         "Don't know how to convert run.wav\n" + refusal("Creating", "run.wav", "run.wav", "run.wfm"), {}},
        // A file argument that the program does not convert is still the
        // user's.
        {{"-l", "run.wfm", "run.csv"}, refusal("Creating", "run.csv", "run.csv", "run.wfm"), {}},
        {{"--npy", "run.wfm", "./run.npy"}, refusal("Creating", "run.npy", "./run.npy", "run.wfm"), {}},
        // The conversions before it are made; the refusal ends the run.
        {{"-r", "other.wfm", "run.wfm", "run.wav", "run.isf"},
         "Creating other.wav\n" + refusal("Creating", "run.wav", "run.wav", "run.wfm"), {"other.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
        std::vector<std::string> entries = {"sub"};
        for (const auto& [name, bytes] : files) {
            writeFileBytes(dir.file(name), bytes);
            entries.push_back(name);
        }
        entries.insert(entries.end(), c.created.begin(), c.created.end());
        std::sort(entries.begin(), entries.end());

        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.expectedErr, run.err);
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(sameBytes(bytes, readFileBytes(dir.file(name))));
        }
        EXPECT_EQ(entries, listDir(dir.path()));
    }
}

TEST(SameFile, InputsThatAreNotOutputsKeepTheirBytesWhenARefusalEndsTheRun)
{
    // A hard link under the output's name, the link's other name a later
    // argument: both names hold the capture afterwards.
    TempDir dir;
    const Bytes wfm = shortWfm(bigPoints);
    const Bytes isf = isfFile(bigPoints, true);
    writeFileBytes(dir.file("a.wfm"), wfm);
    writeFileBytes(dir.file("b.isf"), isf);
    ASSERT_EQ(0, link(dir.file("b.isf").c_str(), dir.file("a.isf").c_str()));
    RunResult run = runProgram(dir.path(), {"a.wfm", "b.isf"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(refusal("Creating", "a.isf", "b.isf", "a.wfm"), run.err);
    EXPECT_TRUE(sameBytes(wfm, readFileBytes(dir.file("a.wfm"))));
    EXPECT_TRUE(sameBytes(isf, readFileBytes(dir.file("a.isf"))));
    EXPECT_TRUE(sameBytes(isf, readFileBytes(dir.file("b.isf"))));
}

// The output of a conversion made in a directory of its own.
Bytes referenceOutput(const KindCase& c)
{
    TempDir dir;
    writeFileBytes(dir.file(c.input), c.bytes);
    RunResult run = runProgram(dir.path(), withFile(c.options, c.input));
    EXPECT_EQ(0, run.status);
    return readFileBytes(dir.file(c.output));
}

TEST(SameFile, ExistingOutputThatIsNoInputIsReplaced)
{
    enum class Existing { longerFile, hardLinkToOtherFile, symlinkToOtherFile };
    for (Existing existing : {Existing::longerFile, Existing::hardLinkToOtherFile, Existing::symlinkToOtherFile}) {
        for (const KindCase& c : kindCases()) {
            SCOPED_TRACE(std::string(c.output) + " " + joined(c.options) + " case " +
                         std::to_string(static_cast<int>(existing)));
            const Bytes expected = referenceOutput(c);
            TempDir dir;
            writeFileBytes(dir.file(c.input), c.bytes);
            // Twice the output's length, so that a missing truncation shows.
            const std::string old(2 * expected.size() + 1, 'z');
            std::string target = dir.file(c.output);
            if (existing != Existing::longerFile) {
                target = dir.file("kept.txt");
                writeFileText(target, old);
                if (existing == Existing::hardLinkToOtherFile)
                    ASSERT_EQ(0, link(target.c_str(), dir.file(c.output).c_str()));
                else
                    ASSERT_EQ(0, symlink("kept.txt", dir.file(c.output).c_str()));
            } else {
                writeFileText(target, old);
            }
            RunResult run = runProgram(dir.path(), withFile(c.options, c.input));
            EXPECT_EQ(0, run.status);
            EXPECT_EQ(std::string(c.creating) + " " + c.output + "\n", run.err);
            EXPECT_TRUE(sameBytes(expected, readFileBytes(dir.file(c.output))));
            EXPECT_TRUE(sameBytes(expected, readFileBytes(target)));
            EXPECT_TRUE(sameBytes(c.bytes, readFileBytes(dir.file(c.input))));
        }
    }
}

TEST(SameFile, DevNullIsAnOutput)
{
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(std::string(c.output) + " " + joined(c.options));
        TempDir dir;
        writeFileBytes(dir.file(c.input), c.bytes);
        ASSERT_EQ(0, symlink("/dev/null", dir.file(c.output).c_str()));
        RunResult run = runProgram(dir.path(), withFile(c.options, c.input));
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(std::string(c.creating) + " " + c.output + "\n", run.err);
        EXPECT_TRUE(sameBytes(c.bytes, readFileBytes(dir.file(c.input))));
        struct stat st;
        ASSERT_EQ(0, lstat(dir.file(c.output).c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

TEST(SameFile, NamedPipeIsAnOutput)
{
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(std::string(c.output) + " " + joined(c.options));
        const Bytes expected = referenceOutput(c);
        TempDir dir;
        writeFileBytes(dir.file(c.input), c.bytes);
        ASSERT_EQ(0, mkfifo(dir.file(c.output).c_str(), 0600));
        // The reader's open waits for the program's, and the other way round.
        // The reader is a process of its own (cat), not a thread: a program
        // run under an emulator may not start another while one of its
        // threads is blocked in a system call.
        BackgroundCommand reader(dir.path(), {"/bin/cat", dir.file(c.output)}, dir.file("received"));
        ASSERT_TRUE(reader.started());
        RunResult run = runProgram(dir.path(), withFile(c.options, c.input));
        EXPECT_EQ(0, reader.wait());
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(std::string(c.creating) + " " + c.output + "\n", run.err);
        EXPECT_TRUE(sameBytes(expected, readFileBytes(dir.file("received"))));
    }
}

// ---------------------------------------------------------------------------
// Standard output on a full disk.

TEST(StandardOutput, FailedWriteEndsWithStatusOne)
{
    struct Case {
        std::vector<std::string> args;
        std::string expectedErr;
    };
    const std::string full = "veltrane: standard output: No space left on device\n";
    const Case cases[] = {
        // The header dump of a binary waveform file.
        {{"-~", "-p-", "-d-", "run.wfm"}, "No data was converted\n" + full},
        // The header dump and the parser's messages for an ISF file.
        {{"-~", "-p-", "-d-", "run.isf"}, "No data was converted\n" + full},
        // With an output file written as well.
        {{"-~", "-r", "run.wfm"}, "Creating run.wav\n" + full},
        // A run that fails later says both.
        {{"-~", "-p-", "-d-", "run.wfm", "missing.wfm"},
         "No data was converted\nError Converting missing.wfm\n" + full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), shortWfm(500));
        writeFileBytes(dir.file("run.isf"), isfFile(500, false));
        RunResult run = runProgramWithOutput(dir.path(), c.args, "/dev/full");
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.expectedErr, run.err);
    }
}

// Every command's standard output is checked, once, at the end, with the
// reason of the failed write.
TEST(StandardOutput, EveryCommandChecksItAtTheEnd)
{
    struct Case {
        std::vector<std::string> args;
        std::string before;  // what is said before the failure of standard output
    };
    const Case cases[] = {
        {{"--help"}, ""},
        {{"help"}, ""},
        {{"help", "convert"}, ""},
        {{"convert", "--help"}, ""},
        {{"info", "-h"}, ""},
        {{"info", "run.wfm"}, ""},
        {{"info", "--json", "run.wfm", "missing.wfm"}, "veltrane: missing.wfm: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), shortWfm(500));
        RunResult run = runProgramWithOutput(dir.path(), c.args, "/dev/full");
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.before + "veltrane: standard output: No space left on device\n", run.err);
    }
}

TEST(StandardOutput, UnusedStandardOutputOnAFullDiskIsNoFailure)
{
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), shortWfm(500));
    RunResult run = runProgramWithOutput(dir.path(), {"-p-", "-d-", "-i", "run.wfm"}, "/dev/full");
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("run.wfm:\n"
              "Ch1, DC coupling, 100mVolts/div, 10ms/div, 500 points, Sample mode\n"
              "No data was converted\n",
              run.err);
}

TEST(StandardOutput, DumpWrittenToAFileIsWhatTheCapturedStreamHolds)
{
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), shortWfm(500));
    RunResult captured = runProgram(dir.path(), {"-~", "-p-", "-d-", "run.wfm"});
    RunResult toFile = runProgramWithOutput(dir.path(), {"-~", "-p-", "-d-", "run.wfm"}, dir.file("dump.txt"));
    EXPECT_EQ(0, toFile.status);
    EXPECT_EQ("", toFile.out);
    EXPECT_EQ(captured.err, toFile.err);
    EXPECT_NE("", captured.out);
    EXPECT_EQ(captured.out, readFileText(dir.file("dump.txt")));
}

// Standard output sent to the very file that is the output: the output is
// written at standard output's position, after the header dump, and the file
// is neither emptied nor replaced under it.
TEST(StandardOutput, OutputThatIsStandardOutputsFileFollowsTheDump)
{
    for (const char* kind : {"-l", "--npy"}) {
        SCOPED_TRACE(kind);
        const std::string output = std::string("run.") + (kind[1] == 'l' ? "csv" : "npy");
        TempDir reference;
        writeFileBytes(reference.file("run.wfm"), shortWfm(500));
        RunResult alone = runProgram(reference.path(), {"-~", kind, "run.wfm"});
        ASSERT_EQ(0, alone.status);
        ASSERT_NE("", alone.out);
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), shortWfm(500));
        RunResult run = runProgramWithOutput(dir.path(), {"-~", kind, "run.wfm"}, dir.file(output));
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(alone.err, run.err);
        Bytes expected = textBytes(alone.out);
        Bytes file = readFileBytes(reference.file(output));
        expected.insert(expected.end(), file.begin(), file.end());
        EXPECT_TRUE(sameBytes(expected, readFileBytes(dir.file(output))));
        EXPECT_EQ(sortedNames({"run.wfm", output}), listDir(dir.path()));
    }
}

}  // namespace
