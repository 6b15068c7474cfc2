// File names through the built program: names outside ASCII open, convert
// and are shown as the UTF-8 they are; on Windows, '\' and a drive prefix
// end the path components of an argument.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Each test builds a tiny waveform file in memory, writes it under an awkward name in a fresh
// temporary directory, runs the built program there and compares exit status, standard error and
// the resulting files. Both input builders encode the same four samples, so one expected byte
// string serves either format. The low byte of each word is zero and its high byte is the matching
// entry of rawBytes: 0xFE00 gives 0xFE. Change the two arrays, and the bytes spelled out in isf8,
// together.
const std::vector<std::uint16_t> words = {0x1200, 0x3400, 0xFE00, 0x7F00};
const Bytes rawBytes = {0x12, 0x34, 0xFE, 0x7F};

Bytes shortWfm()
{
    WfmSpec spec;
    spec.header = exampleHeader(static_cast<std::uint32_t>(words.size()));
    return buildWfm(spec, words);
}

// The header's point count comes from words while the data is a literal list, so both must stay at
// four samples. The same pair of flags goes to the preamble and to the data.
Bytes isf8()
{
    return buildIsf(isfPreamble(static_cast<std::uint32_t>(words.size()), false, false), {0x12, 0x34, 0xFE, 0x7F},
                    false, false);
}

TEST(FileNames, NamesOutsideAsciiOpenAndConvert)
{
    struct Case {
        std::string input;
        Bytes file;
        std::vector<std::string> options;
        std::string output;
        // The start of the progress line differs by input format: the ISF case expects "Creating2
        // ", the others "Creating ".
        std::string creating;
    };
    // A hex escape swallows every hex digit after it, so these names work because a letter such as
    // 's' or 't', or a dot, follows the last escape; a name going on with a to f would need a
    // split literal. The last case also shows an upper-case .WFM replaced by a lower-case .wav.
    const Case cases[] = {
        {"\xC2\xB5s-capture.wfm", shortWfm(), {"-r"}, "\xC2\xB5s-capture.wav", "Creating "},
        {"mesure \xC3\xA9.isf", isf8(), {"-r"}, "mesure \xC3\xA9.wav", "Creating2 "},
        {"\xE6\xB3\xA2\xE5\xBD\xA2.wfm", shortWfm(), {"-r"}, "\xE6\xB3\xA2\xE5\xBD\xA2.wav", "Creating "},
        {"\xC3\xA9t\xC3\xA9.WFM", shortWfm(), {"-r"}, "\xC3\xA9t\xC3\xA9.wav", "Creating "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        writeFileBytes(dir.file(c.input), c.file);
        std::vector<std::string> args = c.options;
        args.push_back(c.input);
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.creating + c.output + "\n", run.err);
        EXPECT_EQ(asText(rawBytes), asText(readFileBytes(dir.file(c.output))));
        std::vector<std::string> expected = {c.input, c.output};
        // The comparison depends on order, and .wav sorts before .wfm, so the pair as written
        // would not match a sorted listing.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, listDir(dir.path()));
    }
}

TEST(FileNames, ADefaultConversionOfANameOutsideAsciiGivesItsIsf)
{
    TempDir dir;
    writeFileBytes(dir.file("\xC2\xB5s-capture.wfm"), shortWfm());
    writeFileBytes(dir.file("plain.wfm"), shortWfm());
    RunResult run = runProgram(dir.path(), {"\xC2\xB5s-capture.wfm", "plain.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Creating \xC2\xB5s-capture.isf\nCreating plain.isf\n", run.err);
    EXPECT_EQ(readFileBytes(dir.file("plain.isf")), readFileBytes(dir.file("\xC2\xB5s-capture.isf")));
    // Two empty results would pass the equality above, so one of them is checked for content.
    EXPECT_FALSE(readFileBytes(dir.file("plain.isf")).empty());
}

TEST(FileNames, AnExportReplacesAnOutputOfANameOutsideAsciiWholeAndLeavesNoTemporary)
{
    TempDir dir;
    writeFileBytes(dir.file("\xC2\xB5s-capture.wfm"), shortWfm());
    writeFileBytes(dir.file("plain.wfm"), shortWfm());
    writeFileText(dir.file("\xC2\xB5s-capture.npy"), "an older file, longer than the new one will be ....");
    RunResult run = runProgram(dir.path(), {"--npy", "\xC2\xB5s-capture.wfm", "plain.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Creating \xC2\xB5s-capture.npy\nCreating plain.npy\n", run.err);
    Bytes plain = readFileBytes(dir.file("plain.npy"));
    EXPECT_FALSE(plain.empty());
    // plain.npy had no earlier file in its place, so equality shows that none of the older text
    // survived in the other.
    EXPECT_EQ(asText(plain), asText(readFileBytes(dir.file("\xC2\xB5s-capture.npy"))));
    std::vector<std::string> expected = {"plain.npy", "plain.wfm", "\xC2\xB5s-capture.npy", "\xC2\xB5s-capture.wfm"};
    std::sort(expected.begin(), expected.end());
    // The list must match exactly: a leftover temporary file would appear as a fifth name.
    EXPECT_EQ(expected, listDir(dir.path()));
}

#ifdef _WIN32

TEST(FileNames, BackslashAndDrivePrefixEndPathComponentsOnWindows)
{
    TempDir dir;
    makeDirectory(dir.file("data.v2"));
    // The folders have dots of their own, while the expected outputs change just the ending of the
    // last component. The parent folder has to be made first.
    makeDirectory(dir.file("data.v2\\\xC3\xA9t\xC3\xA9.x"));
    writeFileBytes(dir.file("data.v2\\run1.wfm"), shortWfm());
    writeFileBytes(dir.file("data.v2\\\xC3\xA9t\xC3\xA9.x\\run2.wfm"), shortWfm());
    writeFileBytes(dir.file("run3.wfm"), shortWfm());
    // The drive of the temporary directory, which is the program's working
    // directory there.
    std::string drive = dir.path().substr(0, 2);
    ASSERT_EQ(':', drive[1]);
    struct Case {
        std::string arg;
        std::string output;  // as shown, and below dir
    };
    // The last case has no separator after the colon, so Windows resolves it against the current
    // directory of that drive.
    const Case cases[] = {
        {"data.v2\\run1.wfm", "data.v2\\run1.wav"},
        {".\\data.v2\\run1.wfm", ".\\data.v2\\run1.wav"},
        {"data.v2/\xC3\xA9t\xC3\xA9.x\\run2.wfm", "data.v2/\xC3\xA9t\xC3\xA9.x\\run2.wav"},
        {drive + "run3.wfm", drive + "run3.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        RunResult run = runProgram(dir.path(), {"-r", c.arg});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Creating " + c.output + "\n", run.err);
        // A drive prefix cannot stand in the middle of a path, so "C:run3.wav" is looked up as
        // "run3.wav"; the other outputs stay as they are.
        std::string below = c.output.rfind(drive, 0) == 0 ? c.output.substr(2) : c.output;
        EXPECT_EQ(asText(rawBytes), asText(readFileBytes(dir.file(below))));
    }
}

// A file is known by its volume and file index: another spelling of an
// input's name (in another case, with a folder before it) or a hard link to
// it is the input, and is refused before anything is written to it.
TEST(FileNames, AnInputReachedByAnotherNameIsRefusedOnWindows)
{
    struct Case {
        std::vector<std::string> args;
        const char* linkTo;  // run.isf is made a hard link to this input
        std::string err;
    };
    const Case cases[] = {
        {{"run.wfm", "RUN.ISF"}, nullptr,
         "Creating run.isf\nveltrane: run.isf: is the input RUN.ISF; not written\nError Converting run.wfm\n"},
        {{".\\run.wfm", "data\\..\\Run.Isf"}, nullptr,
         "Creating .\\run.isf\nveltrane: .\\run.isf: is the input data\\..\\Run.Isf; not written\n"
         "Error Converting .\\run.wfm\n"},
        {{"run.wfm", "capture.isf"}, "capture.isf",
         "Creating run.isf\nveltrane: run.isf: is the input capture.isf; not written\nError Converting run.wfm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        TempDir dir;
        // The second case goes through data\.. and so names a folder that has to exist.
        makeDirectory(dir.file("data"));
        writeFileBytes(dir.file("run.wfm"), shortWfm());
        const std::string isfName = c.linkTo ? c.linkTo : "RUN.ISF";
        writeFileBytes(dir.file(isfName), isf8());
        if (c.linkTo) {
            // The link needs its target written first. Without it run.isf would be an ordinary new
            // output and the refusal would not be tested, hence the assertion.
            ASSERT_EQ(0, link(dir.file(c.linkTo).c_str(), dir.file("run.isf").c_str()));
        }
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        // Both inputs are compared with freshly built bytes, since a message alone would not prove
        // that nothing was written. In the link case this also covers run.isf, which shares its
        // data with capture.isf.
        EXPECT_EQ(asText(isf8()), asText(readFileBytes(dir.file(isfName))));
        EXPECT_EQ(asText(shortWfm()), asText(readFileBytes(dir.file("run.wfm"))));
    }
}

#endif

}  // namespace
