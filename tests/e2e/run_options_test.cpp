// SPDX-License-Identifier: Apache-2.0
// Runs of the built program with the long options that change how a run
// treats its files: --verbose (the reason of a failure), --keep-going (a
// failed file ends that file only), --no-clobber (an existing output is
// kept) and --info (a summary line per file, no output file).
#include "support/arguments.h"
#include "support/harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Small waveform files are built in memory, written into a fresh temporary folder and given to the
// built program, which runs as a process of its own. The tests then compare its exit status, the
// exact text of its two output streams and, where files matter, the folder's listing or contents.
// The builders below give the same four samples as short form, extended form, 8-bit ISF and 16-bit
// ISF, and the cutting and replacing helpers derive the damaged inputs from them. Byte offsets and
// message texts are written out here, so a change to the file layout or to a message must be
// followed in the tables.
const std::vector<std::uint16_t> fourWords = {0x1200, 0x3400, 0xFE00, 0x7F00};
// The high bytes of fourWords in the same order, 0x12 for 0x1200 and so on, so the 8-bit and
// 16-bit inputs describe the same trace at two sample widths.
const std::vector<std::uint16_t> fourBytes = {0x12, 0x34, 0xFE, 0x7F};

// Leaves everything but the header at the defaults of WfmSpec, so that a test can change one
// property, such as the checksum or the horizontal scale, before it builds the file.
WfmSpec shortSpec(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    return spec;
}

// The charge argument is the length in bytes that the header gives for the charge blocks. With 6,
// six bytes stand before the samples and six after them, which the offsets in the tests below
// count on. It is signed so that a case can put -5 into the header.
WfmSpec extendedSpec(std::uint32_t points, std::int16_t charge)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    spec.extended = true;
    spec.header.acqLength = points;
    spec.header.acqZoom = 1.0;
    spec.header.acqTrigPos = 0.5;
    spec.header.acqTrigPosRelRecLen = 0.5;
    spec.header.acqCharge = charge;
    spec.header.acqState = 1;
    return spec;
}

Bytes shortWfm()
{
    return buildWfm(shortSpec(4), fourWords);
}

// The samples take one byte each here, against two in the short form. After the 4 sample bytes
// come 6 bytes of trailing charge and 2 closing bytes, so cutting 6 + 2 + 1 bytes off the end
// reaches into the last sample.
Bytes extendedWfm()
{
    return buildWfm(extendedSpec(4, 6), fourBytes);
}

Bytes isf8()
{
    return buildIsf(isfPreamble(4, false, false), fourBytes, false, false);
}

// Both calls get the same two flags, so that the preamble describes the samples as they are then
// written. The curve is 8 bytes long; without its last 3 bytes, 5 are left, which is 2 whole
// samples and half of a third.
Bytes isf16()
{
    return buildIsf(isfPreamble(4, true, true), fourWords, true, true);
}

// The length must not be greater than the size of the bytes, since the end iterator would then lie
// past the vector. Length 0 gives an empty file.
Bytes prefix(const Bytes& bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// The count must not be greater than the size, because the subtraction is unsigned and would wrap
// round to a huge length.
Bytes withoutLast(const Bytes& bytes, std::size_t count)
{
    return prefix(bytes, bytes.size() - count);
}

// An ISF file whose preamble text is changed: every `from` becomes `to`.
Bytes isfWith(const std::string& from, const std::string& to)
{
    // The search works on the preamble text alone, before the curve data is added, so sample bytes
    // can never match. The curve keeps its four bytes whatever the changed text claims, which is
    // how a case gets a record length that the data does not bear out.
    std::string preamble = isfPreamble(4, false, false);
    std::size_t at = preamble.find(from);
    // A text that is not found is recorded here as a failure but does not return; replace then
    // throws std::out_of_range for the position npos. This catches a change of the preamble's
    // wording that would otherwise leave a case with an undamaged file.
    EXPECT_NE(std::string::npos, at) << from;
    // Only the first match is replaced. The new text may be longer or shorter than the old one, as
    // the curve block is built after this step.
    preamble.replace(at, from.size(), to);
    return buildIsf(preamble, fourBytes, false, false);
}

// The short-form file with the image of another header: a record length
// that the file does not hold, without building its samples.
Bytes withImage(Bytes file, const WfmSpec& spec)
{
    // The image is packed from the other header alone, so the samples it promises are never
    // allocated: a header for 500000000 points costs no more than one for 4.
    Bytes image = packImage(spec.header, false);
    // The image starts at byte 19, after the 7 bytes of magic, the count digit, the 3 count
    // characters and the two 4-byte words. It is written over the old one in place, so the file
    // keeps its length, and it must hold at least 19 bytes plus the image.
    std::copy(image.begin(), image.end(), file.begin() + 7 + 1 + 3 + 8);
    return file;
}

// Where the samples of the short-form example file begin: the magic, the
// block header with its 3 count characters and two words, the image and the
// leading charge block.
constexpr std::size_t shortSamplesAt = 7 + 1 + 3 + 8 + 124 + 32;

// A file that fails, and what the run says without --verbose: `before`,
// then `after`. With --verbose, the reason line comes between the two.
struct FailureCase {
    // Shown by SCOPED_TRACE when a check fails, as many cases share the names run.wfm and run.isf.
    const char* what;
    // Puts the input into the case's empty folder. It runs once, before the first of the two runs.
    std::function<void(const TempDir&)> setUp;
    // The command line without --verbose; the test adds that option itself for its second run.
    std::vector<std::string> args;
    // The progress line, such as "Creating run.isf", when the failure comes after the output was
    // announced. It is empty when the input is refused earlier, so it also fixes how far the
    // program got.
    std::string before;
    // Complete with the program name and the newline, since the three texts are joined without
    // anything between them.
    std::string reason;
    std::string after;
};

void writeInput(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    writeFileBytes(dir.file(name), bytes);
}

// Fits only cases whose input is called run.isf, as the name is part of both lines. The directory
// case spells out its own text for folder.isf.
const std::string isfPreambleError = "Error reading ISF waveform preamble in run.isf\nError Converting run.isf\n";

// The cuts are chosen so that the counts in the messages can be checked by hand. The short form
// cut at shortSamplesAt + 5 keeps 5 sample bytes, which are 2 whole words and a half, hence "2 of
// 4". The extended form without its last 3 bytes still has 5 of the 8 trailer bytes, so the
// samples are complete and the trailer is named instead.
std::vector<FailureCase> failureCases()
{
    // Name and builder are captured by value because the returned function outlives this call. The
    // bytes are made only when setUp runs, so a failed check inside isfWith is reported under the
    // trace of its own case.
    auto file = [](const std::string& name, std::function<Bytes()> make) {
        return [name, make](const TempDir& dir) { writeInput(dir, name, make()); };
    };
    // For cases where the input is missing: the folder stays empty and the program meets a name
    // that does not exist.
    auto nothing = [](const TempDir&) {};
    // The refused lengths sit at the limits. 4294967296 is 2 to the power of 32, one more than 32
    // unsigned bits hold. 1000000000 points of one byte need a ten-digit byte count, and so do
    // 500000000 points of two bytes. 499999901 is one above the 499999900 that its message names.
    // The members follow the order of FailureCase: what, setUp, args, before, reason, after.
    return {
        {"missing input", nothing, {"nosuch.wfm"}, "", "veltrane: nosuch.wfm: No such file or directory\n",
         "Error Converting nosuch.wfm\n"},
        {"missing ISF input", nothing, {"-l", "nosuch.isf"}, "", "veltrane: nosuch.isf: No such file or directory\n",
         "Error Converting nosuch.isf\n"},
        {"a directory", [](const TempDir& dir) { mkdir(dir.file("folder.wfm").c_str(), 0755); }, {"folder.wfm"}, "",
         "veltrane: folder.wfm: Is a directory\n", "Error Converting folder.wfm\n"},
        {"an ISF directory", [](const TempDir& dir) { mkdir(dir.file("folder.isf").c_str(), 0755); },
         {"-l", "folder.isf"}, "", "veltrane: folder.isf: Is a directory\n",
         "Error reading ISF waveform preamble in folder.isf\nError Converting folder.isf\n"},
        {"a text file", file("run.wfm", [] { return textBytes("hello, world\n"); }), {"run.wfm"}, "",
         "veltrane: run.wfm: not a waveform file: it begins with \"hello, \"\n", "Error Converting run.wfm\n"},
        {"a short text file", file("run.wfm", [] { return textBytes("hi\n"); }), {"run.wfm"}, "",
         "veltrane: run.wfm: not a waveform file: it begins with \"hi\\n\"\n", "Error Converting run.wfm\n"},
        {"binary bytes", file("run.wfm", [] { return Bytes{0x00, 0xFF, '"', '\\', '\t', '\r', 'L', 'L'}; }),
         {"run.wfm"}, "", "veltrane: run.wfm: not a waveform file: it begins with \"\\x00\\xff\\\"\\\\\\t\\rL\"\n",
         "Error Converting run.wfm\n"},
        {"no count digit", file("run.wfm", [] { return textBytes("LLWFM #x12345678"); }), {"run.wfm"}, "",
         "veltrane: run.wfm: not a waveform file: it begins with \"LLWFM #x\"\n", "Error Converting run.wfm\n"},
        {"an empty file", file("run.wfm", [] { return Bytes{}; }), {"run.wfm"}, "",
         "veltrane: run.wfm: the file is empty\n", "Error Converting run.wfm\n"},
        {"an empty ISF file", file("run.isf", [] { return Bytes{}; }), {"-l", "run.isf"}, "",
         "veltrane: run.isf: the file is empty\n", isfPreambleError},
        {"an ISF file of text", file("run.isf", [] { return textBytes("<html>\n<body>"); }), {"-l", "run.isf"},
         "", "veltrane: run.isf: not a waveform file: no WFMPRE keyword; it begins with \"<html>\\n<\"\n",
         isfPreambleError},
        {"cut in the magic", file("run.wfm", [] { return prefix(shortWfm(), 4); }), {"run.wfm"}, "",
         "veltrane: run.wfm: the file ends inside the header\n", "Error Converting run.wfm\n"},
        {"cut in the image", file("run.wfm", [] { return prefix(shortWfm(), 60); }), {"run.wfm"}, "",
         "veltrane: run.wfm: the file ends inside the header\n", "Error Converting run.wfm\n"},
        {"cut in the leading charge block", file("run.wfm", [] { return prefix(shortWfm(), shortSamplesAt - 1); }),
         {"run.wfm"}, "Creating run.isf\n", "veltrane: run.wfm: the file ends inside the header\n",
         "Error Converting run.wfm\n"},
        {"cut in the samples", file("run.wfm", [] { return prefix(shortWfm(), shortSamplesAt + 5); }),
         {"run.wfm"}, "Creating run.isf\n", "veltrane: run.wfm: the file ends after 2 of 4 samples\n",
         "Error Converting run.wfm\n"},
        {"cut before the samples' end", file("run.wfm", [] { return prefix(shortWfm(), shortSamplesAt); }),
         {"-l", "run.wfm"}, "Creating run.csv\n", "veltrane: run.wfm: the file ends after 0 of 4 samples\n",
         "Error Converting run.wfm\n"},
        {"cut in the trailer", file("run.wfm", [] { return withoutLast(shortWfm(), 1); }), {"run.wfm"},
         "Creating run.isf\n", "veltrane: run.wfm: the file ends inside the trailer\n",
         "Error Converting run.wfm\n"},
        {"extended form cut in the samples", file("run.wf1", [] { return withoutLast(extendedWfm(), 6 + 2 + 1); }),
         {"-r", "run.wf1"}, "Creating run.wav\n", "veltrane: run.wf1: the file ends after 3 of 4 samples\n",
         "Error Converting run.wf1\n"},
        {"extended form cut in the trailer", file("run.wf1", [] { return withoutLast(extendedWfm(), 3); }),
         {"-r", "run.wf1"}, "Creating run.wav\n", "veltrane: run.wf1: the file ends inside the trailer\n",
         "Error Converting run.wf1\n"},
        {"extended form with a negative charge length",
         file("run.wf1", [] { return buildWfm(extendedSpec(4, -5), fourBytes); }), {"-r", "run.wf1"},
         "Creating run.wav\n", "veltrane: run.wf1: the header gives the charge block a negative length, -5 bytes\n",
         "Error Converting run.wf1\n"},
        {"ISF cut in a value", file("run.isf", [] { return textBytes(":WFMPRE:BYT_NR 1;CH1:WFID \"Ch1, DC"); }),
         {"-l", "run.isf"}, "", "veltrane: run.isf: the file ends inside the preamble, after WFID\n",
         isfPreambleError},
        {"ISF cut before CURVE", file("run.isf", [] { return textBytes(":WFMPRE:BYT_NR 1;NR_PT 4;"); }),
         {"-l", "run.isf"}, "", "veltrane: run.isf: the file ends inside the preamble, before CURVE\n",
         isfPreambleError},
        {"ISF cut in the curve block header",
         file("run.isf", [] { return textBytes(":WFMPRE:BYT_NR 1;NR_PT 4;:CURVE #"); }), {"-l", "run.isf"}, "",
         "veltrane: run.isf: the file ends inside the preamble, in the curve block header\n", isfPreambleError},
        {"ISF without a curve block header", file("run.isf", [] { return isfWith(":CURVE #", ":CURVE;#"); }),
         {"-l", "run.isf"}, "",
         "veltrane: run.isf: the preamble cannot be parsed at CURVE: no block header \" #\" after it\n",
         isfPreambleError},
        {"ISF byte count", file("run.isf", [] { return isfWith("BYT_NR 1", "BYT_NR 3"); }), {"-l", "run.isf"}, "",
         "veltrane: run.isf: the preamble cannot be parsed at BYT_NR: the value \"3\" is not one it takes\n",
         isfPreambleError},
        {"ISF encoding", file("run.isf", [] { return isfWith("ENCDG BIN", "ENCDG ASCII"); }), {"-l", "run.isf"},
         "", "veltrane: run.isf: the preamble cannot be parsed at ENCDG: the value \"ASCII\" is not one it takes\n",
         isfPreambleError},
        {"ISF byte order", file("run.isf", [] { return isfWith("BYT_OR MSB", "BYT_OR XSB"); }), {"-l", "run.isf"},
         "", "veltrane: run.isf: the preamble cannot be parsed at BYT_OR: the value \"XSB\" is not one it takes\n",
         isfPreambleError},
        {"ISF record length", file("run.isf", [] { return isfWith("NR_PT 4", "NR_PT 4294967296"); }),
         {"-l", "run.isf"}, "",
         "veltrane: run.isf: the preamble cannot be parsed at NR_PT: the value \"4294967296\" is not one it takes\n",
         isfPreambleError},
        {"ISF cut in the samples", file("run.isf", [] { return withoutLast(isf8(), 3); }), {"-l", "run.isf"},
         "Creating2 run.csv\n", "veltrane: run.isf: the file ends after 1 of 4 samples\n",
         "Error Converting run.isf\n"},
        {"16-bit ISF cut in the samples", file("run.isf", [] { return withoutLast(isf16(), 3); }),
         {"-w", "run.isf"}, "Creating2 run.wfm\n", "veltrane: run.isf: the file ends after 2 of 4 samples\n",
         "Error Converting run.isf\n"},
        {"a record too long for the curve block header",
         file("run.isf", [] { return isfWith("NR_PT 4", "NR_PT 1000000000"); }), {"-r-", "run.isf", "-p-"}, "",
         "veltrane: run.isf: the record of 1000000000 points is too long for a curve block header, whose byte "
         "count has at most nine digits\n",
         "Error Converting run.isf\n"},
        {"a record too long for a binary waveform file",
         file("run.isf", [] { return isfWith("NR_PT 4", "NR_PT 499999901"); }), {"-w", "run.isf"}, "",
         "veltrane: run.isf: the record of 499999901 points is longer than a binary waveform file can count "
         "(499999900 points)\n",
         "Error Converting run.isf\n"},
        {"a short-form record too long for the curve block header",
         file("run.wfm", [] { return withImage(shortWfm(), shortSpec(500000000)); }), {"-8-", "run.wfm"}, "",
         "veltrane: run.wfm: the record of 500000000 points is too long for a curve block header, whose byte "
         "count has at most nine digits\n",
         "Error Converting run.wfm\n"},
        {"envelope with a second WFMPRE keyword",
         file("run.isf", [] { return isfWith("PT_FMT Y", "PT_FMT ENV;:WFMPRE"); }), {"-l", "run.isf"}, "",
         "veltrane: run.isf: peak detect and envelope records with a second WFMPRE keyword are not converted\n",
         "Peak Detect and Envelope Modes are not supported for the Tavrinel\n"},
        {"a binary waveform file into one again", file("run.wfm", shortWfm), {"-w", "run.wfm"}, "",
         "veltrane: run.wfm: a binary waveform file is not converted into one again; leave out -w and -x\n",
         "Can't convert .WFM file to .WFM file\n"},
        {"an ISF file into one again", file("run.isf", isf8), {"run.isf"}, "",
         "veltrane: run.isf: an ISF file is not converted into one again; choose another output, such as -w "
         "(binary waveform file) or -l (spreadsheet)\n",
         "Can't convert .ISF file to .ISF file\n"},
        {"an output name that is a directory",
         [](const TempDir& dir) {
             // The input is valid, so the failure can come only from the output name.
             writeInput(dir, "run.wfm", shortWfm());
             // A directory cannot be opened for writing even by root, so this case gives the same
             // error whichever user runs the tests.
             mkdir(dir.file("run.isf").c_str(), 0755);
         },
         {"run.wfm"}, "Creating run.isf\n", "veltrane: run.isf: Is a directory\n", "Error Converting run.wfm\n"},
        {"an export whose output name is a directory",
         [](const TempDir& dir) {
             writeInput(dir, "run.wfm", shortWfm());
             // An export goes through a temporary file, unlike the case above, yet the reason must
             // name the final output and not the temporary.
             mkdir(dir.file("run.npy").c_str(), 0755);
         },
         {"--npy", "run.wfm"}, "Creating run.npy\n", "veltrane: run.npy: Is a directory\n",
         "Error Converting run.wfm\n"},
    };
}

// Takes the vector by value, so the caller's list stays as it is for the run without the option.
// The option goes to the front; its use at the end of the line has a test of its own.
std::vector<std::string> withVerbose(std::vector<std::string> args)
{
    args.insert(args.begin(), "--verbose");
    return args;
}

// Runs the same command twice in one folder, first plain and then with --verbose. The plain run
// pins the usual messages, and the second may differ from it by the reason line alone. Whatever
// the first run leaves behind is still there for the second, so a case must fail in the same way
// both times.
TEST(Verbose, EachFailureGetsItsReasonBeforeTheUsualMessage)
{
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setUp(dir);
        RunResult plain = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, plain.status);
        // The reason is left out here on purpose: a plain run must not print it.
        EXPECT_EQ(c.before + c.after, plain.err);
        RunResult verbose = runProgram(dir.path(), withVerbose(c.args));
        EXPECT_EQ(1, verbose.status);
        EXPECT_EQ(c.before + c.reason + c.after, verbose.err);
        // The reasons belong on standard error; standard output must not change with the option.
        EXPECT_EQ(plain.out, verbose.out);
    }
}

TEST(Verbose, AtTheEndOfTheLineWorksAsAtItsStart)
{
    TempDir dir;
    RunResult run = runProgram(dir.path(), {"nosuch.wfm", "--verbose"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("veltrane: nosuch.wfm: No such file or directory\nError Converting nosuch.wfm\n", run.err);
}

// Messages that already say why are not repeated: the refused sample rate.
TEST(Verbose, AMessageThatSaysWhyIsNotRepeated)
{
    TempDir dir;
    WfmSpec spec = shortSpec(4);
    // A scale of zero seconds per point gives no sample rate that a WAV header could state, so the
    // conversion is refused with a message that already carries the reason.
    spec.header.horzScalePerPoint = 0.0;
    writeInput(dir, "run.wfm", buildWfm(spec, fourWords));
    RunResult plain = runProgram(dir.path(), {"--wav", "run.wfm"});
    RunResult verbose = runProgram(dir.path(), {"--wav", "--verbose", "run.wfm"});
    EXPECT_EQ(1, plain.status);
    EXPECT_EQ(1, verbose.status);
    // Makes sure that the plain run does give a reason. Without this check the comparison below
    // would also hold if both runs gave none.
    EXPECT_NE(std::string::npos, plain.err.find("veltrane: run.wfm: "));
    EXPECT_EQ(plain.err, verbose.err);
}

// Successful runs say nothing more with --verbose, and a skipped file is
// no failure.
TEST(Verbose, ChangesNothingWhereNothingFails)
{
    TempDir dir;
    writeInput(dir, "run.wfm", shortWfm());
    writeInput(dir, "other.isf", isf8());
    writeFileText(dir.file("notes.txt"), "x");
    RunResult run = runProgram(dir.path(), {"--verbose", "-l", "run.wfm", "notes.txt", "other.isf"});
    EXPECT_EQ(0, run.status);
    // The line about notes.txt is the usual one for a skipped file, with no "veltrane:" line
    // before it. The exact comparison would show any extra text.
    EXPECT_EQ("Creating run.csv\nDon't know how to convert notes.txt\nCreating2 other.csv\n", run.err);
}

// Every prefix of a valid file fails with one reason line, naming the file,
// inserted before the first line of the usual failure message; inside the
// samples the line counts the samples that were there.
TEST(Verbose, EveryPrefixOfAFileHasItsReason)
{
    // One valid file with the places where its regions meet: samplesAt is the offset of the first
    // sample, sampleBytes the width of one, and trailerBytes what follows the last. An ISF file
    // has no trailer here, so its samples run to the end.
    struct Input {
        const char* name;
        Bytes bytes;
        std::size_t samplesAt;
        std::size_t sampleBytes;
        std::size_t trailerBytes;
    };
    // Kept in variables because the table needs their sizes: the ISF preamble is text of no fixed
    // length, so the start of the samples is found by counting 4 or 8 bytes back from the end.
    const Bytes isf = isf8();
    const Bytes isfWide = isf16();
    // For the short form the samples begin at byte 175 and take 8 bytes, and 34 bytes of trailer
    // follow from byte 183. For the extended form they begin at 221 and take 4 bytes, with 8 bytes
    // of trailer from byte 225.
    const std::vector<Input> inputs = {
        {"run.wfm", shortWfm(), shortSamplesAt, 2, 32 + 2},
        {"run.wf1", extendedWfm(), 7 + 1 + 3 + 8 + 196 + 6, 1, 6 + 2},
        {"run.isf", isf, isf.size() - 4, 1, 0},
        {"run.isf", isfWide, isfWide.size() - 8, 2, 0},
    };
    for (const Input& input : inputs) {
        // Stops one byte short of the full size, as the whole file converts without failure.
        for (std::size_t length = 0; length < input.bytes.size(); ++length) {
            // Every length near the start and the regions' ends, and every
            // fifth in between.
            auto near = [&](std::size_t mark) { return length + 2 >= mark && length <= mark + 2; };
            std::size_t trailerAt = input.bytes.size() - input.trailerBytes;
            // Each length costs two program runs, so most of the long middle parts are thinned
            // out. For run.wfm the lengths 0 to 12, 173 to 177, 181 to 185 and the last two are
            // all tried; of the others only 15, 20, 25 and so on.
            if (length > 12 && length % 5 != 0 && !near(input.samplesAt) && !near(trailerAt) &&
                !near(input.bytes.size()))
                continue;
            SCOPED_TRACE(std::string(input.name) + " cut to " + std::to_string(length));
            TempDir dir;
            writeInput(dir, input.name, prefix(input.bytes, length));
            std::vector<std::string> args = {"-l", input.name};
            RunResult plain = runProgram(dir.path(), args);
            RunResult verbose = runProgram(dir.path(), withVerbose(args));
            ASSERT_EQ(1, plain.status);
            ASSERT_EQ(1, verbose.status);
            // What stands before the first "Error " is the progress line, if the header was
            // complete enough for one. The reason must be inserted exactly at this point, so both
            // outputs are split at the same position.
            std::size_t at = plain.err.find("Error ");
            ASSERT_NE(std::string::npos, at);
            // Has to hold before the split below means anything; if the verbose output differed
            // earlier, the position taken from the plain one would cut it at the wrong place.
            ASSERT_EQ(plain.err.substr(0, at), verbose.err.substr(0, at));
            std::string rest = verbose.err.substr(at);
            // With run.wfm cut to 180 bytes, the verbose output is "Creating run.csv", the reason
            // line and then "Error Converting run.wfm"; the reason is taken up to and including
            // its newline. If there is no newline, npos + 1 wraps to 0, the reason is empty and
            // the check of its beginning fails.
            std::string reason = rest.substr(0, rest.find('\n') + 1);
            // With the reason line taken out, the rest must equal the plain output, which also
            // rules out a second reason line.
            EXPECT_EQ(plain.err.substr(at), rest.substr(reason.size()));
            EXPECT_EQ(0u, reason.find("veltrane: " + std::string(input.name) + ": ")) << reason;
            std::string expected;
            std::size_t end = input.bytes.size() - input.trailerBytes;
            // The order of the tests matters. Length 0 comes first since it is also below
            // samplesAt, and the trailer comes before the samples since its offsets are above
            // samplesAt too. At run.wfm's byte 183 all four samples are there, so the trailer is
            // named and not "4 of 4". For 180 bytes the count is (180 - 175) / 2 = 2, the half
            // word being dropped.
            if (length == 0)
                expected = "the file is empty";
            else if (length >= end)
                expected = "the file ends inside the trailer";
            else if (length >= input.samplesAt)
                expected = "the file ends after " + std::to_string((length - input.samplesAt) / input.sampleBytes) +
                           " of 4 samples";
            else if (input.trailerBytes != 0)
                expected = "the file ends inside the header";
            // Still empty for an ISF file cut inside its preamble, where the wording depends on
            // the keyword reached. For those lengths only the shape and place of the reason line
            // are checked.
            if (!expected.empty()) {
                EXPECT_EQ("veltrane: " + std::string(input.name) + ": " + expected + "\n", reason);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// --keep-going

TEST(KeepGoing, AFailedFileBetweenTwoGoodOnesEndsThatFileOnly)
{
    // Every case expects status 1, so it is not a member: going on must not hide that one file
    // failed.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
        // The complete listing in sorted order. It includes fake.wfm even where the command does
        // not name it, because the same three inputs are written for every case.
        std::vector<std::string> files;  // afterwards
    };
    // The two refusals put the refused file between conversions that write the same output twice,
    // so the second "Creating" line shows that the batch went on. The missing-file case also
    // places --keep-going in the middle of the line, after the first input.
    const std::vector<Case> cases = {
        {"a file that is not a waveform file",
         {"--keep-going", "-l", "a.wfm", "fake.wfm", "c.isf"},
         "Creating a.csv\nError Converting fake.wfm\nCreating2 c.csv\n",
         {"a.csv", "a.wfm", "c.csv", "c.isf", "fake.wfm"}},
        {"a missing file, with the reason",
         {"-l", "a.wfm", "nosuch.isf", "--keep-going", "c.isf", "--verbose"},
         "Creating a.csv\nveltrane: nosuch.isf: No such file or directory\nError Converting nosuch.isf\n"
         "Creating2 c.csv\n",
         {"a.csv", "a.wfm", "c.csv", "c.isf", "fake.wfm"}},
        {"the ISF refusal", {"--keep-going", "a.wfm", "c.isf", "a.wfm"},
         "Creating a.isf\nCan't convert .ISF file to .ISF file\nCreating a.isf\n",
         {"a.isf", "a.wfm", "c.isf", "fake.wfm"}},
        {"the binary waveform refusal", {"--keep-going", "-w", "c.isf", "a.wfm", "c.isf"},
         "Creating2 c.wfm\nCan't convert .WFM file to .WFM file\nCreating2 c.wfm\n",
         {"a.wfm", "c.isf", "c.wfm", "fake.wfm"}},
        {"an export", {"--keep-going", "--npy", "a.wfm", "fake.wfm", "c.isf"},
         "Creating a.npy\nError Converting fake.wfm\nCreating2 c.npy\n",
         {"a.npy", "a.wfm", "c.isf", "c.npy", "fake.wfm"}},
        {"--info", {"--info", "--keep-going", "fake.wfm", "a.wfm", "c.isf"}, "Error Converting fake.wfm\n",
         {"a.wfm", "c.isf", "fake.wfm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeInput(dir, "a.wfm", shortWfm());
        writeFileText(dir.file("fake.wfm"), "not a capture\n");
        writeInput(dir, "c.isf", isf8());
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        // Besides the outputs of the good files this shows that the failed one left nothing
        // behind, neither an output nor a temporary.
        EXPECT_EQ(c.files, listDir(dir.path()));
    }
}

// The converted files are the ones a run of each file alone writes.
TEST(KeepGoing, TheFilesAfterAFailureAreConvertedAsAlone)
{
    TempDir together;
    TempDir alone;
    // Both folders get the same inputs, so that any difference between the outputs must come from
    // the failed file in between.
    for (const TempDir* dir : {&together, &alone}) {
        writeInput(*dir, "a.wf1", extendedWfm());
        // Fails in the preamble, after the program has begun to read a waveform. The next file is
        // 16 bits wide and the first one 8, so settings carried over from either would be likely
        // to show in c.csv.
        writeFileText(dir->file("b.isf"), ":WFMPRE:BYT_NR 7;");
        writeInput(*dir, "c.isf", isf16());
    }
    RunResult run = runProgram(together.path(), {"-8-", "-l", "--keep-going", "a.wf1", "b.isf", "c.isf"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("Creating a.csv\nError reading ISF waveform preamble in b.isf\nError Converting b.isf\n"
              "Creating2 c.csv\n",
              run.err);
    // One run for each file, so that neither output can depend on another input of the same
    // command line.
    EXPECT_EQ(0, runProgram(alone.path(), {"-8-", "-l", "a.wf1"}).status);
    EXPECT_EQ(0, runProgram(alone.path(), {"-8-", "-l", "c.isf"}).status);
    EXPECT_EQ(readFileBytes(alone.file("a.csv")), readFileBytes(together.file("a.csv")));
    EXPECT_EQ(readFileBytes(alone.file("c.csv")), readFileBytes(together.file("c.csv")));
}

// A name with an unknown extension is skipped, not failed. It therefore leaves the status at 0, as
// it does without --keep-going.
TEST(KeepGoing, StatusIsZeroWhenNothingFailed)
{
    TempDir dir;
    writeInput(dir, "a.wfm", shortWfm());
    writeFileText(dir.file("notes.txt"), "x");
    RunResult run = runProgram(dir.path(), {"--keep-going", "a.wfm", "notes.txt"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Creating a.isf\nDon't know how to convert notes.txt\n", run.err);
}

// Without the option the first failure still ends the run.
TEST(KeepGoing, WithoutItTheFirstFailureEndsTheRun)
{
    TempDir dir;
    writeFileText(dir.file("fake.wfm"), "not a capture\n");
    writeInput(dir, "c.isf", isf8());
    RunResult run = runProgram(dir.path(), {"-l", "fake.wfm", "c.isf"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("Error Converting fake.wfm\n", run.err);
    // No c.csv: the second file was not converted, though it is valid and would have been written
    // had the run gone on.
    EXPECT_EQ((std::vector<std::string>{"c.isf", "fake.wfm"}), listDir(dir.path()));
}

// ---------------------------------------------------------------------------
// --no-clobber

TEST(NoClobber, AnExistingOutputIsKeptAndThatFileFails)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // The output name that the arguments lead to. The test creates it beforehand, so it must
        // match what the program derives, or the conversion would simply succeed.
        const char* output;
        std::string err;
    };
    // The refusal gives its reason even without --verbose, and the last case checks that the
    // option does not print it a second time. The exports are listed apart because they reach
    // their final name through a temporary file, where a plain rename would replace an existing
    // file.
    const std::vector<Case> cases = {
        {"ISF from a binary waveform file", {"--no-clobber", "a.wfm"}, "a.isf",
         "Creating a.isf\nveltrane: a.isf: exists; not replaced\nError Converting a.wfm\n"},
        {"a spreadsheet from ISF", {"-l", "c.isf", "--no-clobber"}, "c.csv",
         "Creating2 c.csv\nveltrane: c.csv: exists; not replaced\nError Converting c.isf\n"},
        {"a binary waveform file from ISF", {"-w", "--no-clobber", "c.isf"}, "c.wfm",
         "Creating2 c.wfm\nveltrane: c.wfm: exists; not replaced\nError Converting c.isf\n"},
        {"an export through a temporary", {"--npy", "--no-clobber", "a.wfm"}, "a.npy",
         "Creating a.npy\nveltrane: a.npy: exists; not replaced\nError Converting a.wfm\n"},
        {"an export from ISF", {"--npy", "--no-clobber", "c.isf"}, "c.npy",
         "Creating2 c.npy\nveltrane: c.npy: exists; not replaced\nError Converting c.isf\n"},
        {"with --verbose, once", {"--verbose", "--no-clobber", "a.wfm"}, "a.isf",
         "Creating a.isf\nveltrane: a.isf: exists; not replaced\nError Converting a.wfm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeInput(dir, "a.wfm", shortWfm());
        writeInput(dir, "c.isf", isf8());
        const Bytes existing = textBytes("the instrument's own file\n");
        writeInput(dir, c.output, existing);
        // A mode that a newly created file is unlikely to get, so a file that was replaced by one
        // with the same content would still be noticed.
        chmod(dir.file(c.output).c_str(), 0640);
        std::vector<std::string> before = listDir(dir.path());
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(existing, readFileBytes(dir.file(c.output)));
        EXPECT_EQ(before, listDir(dir.path()));  // no temporary left
        struct stat st;
        ASSERT_EQ(0, stat(dir.file(c.output).c_str(), &st));
        // The mask drops the file type from st_mode and keeps the permission bits with
        // set-user-ID, set-group-ID and sticky.
        EXPECT_EQ(0640u, st.st_mode & 07777);
    }
}

// A new output is written as without the option; with --keep-going the
// files after a kept one go on.
TEST(NoClobber, NewOutputsAreWrittenAndABatchGoesOn)
{
    for (const std::string kind : {"-l", "--npy"}) {
        SCOPED_TRACE(kind);
        // Carries its dot here, so the names below are built as "a" + ext.
        std::string ext = kind == "-l" ? ".csv" : ".npy";
        TempDir plain;
        TempDir kept;
        for (const TempDir* dir : {&plain, &kept}) {
            writeInput(*dir, "a.wfm", shortWfm());
            writeInput(*dir, "b.wf1", extendedWfm());
            writeInput(*dir, "c.isf", isf8());
        }
        // Only the second folder has the output beforehand, and it belongs to the middle input, so
        // there is a new output both before and after the kept one.
        writeFileText(kept.file("b" + ext), "kept");
        ASSERT_EQ(0, runProgram(plain.path(), {kind, "a.wfm", "b.wf1", "c.isf"}).status);
        RunResult run = runProgram(kept.path(), {"--keep-going", "--no-clobber", kind, "a.wfm", "b.wf1", "c.isf"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("Creating a" + ext + "\nCreating b" + ext + "\nveltrane: b" + ext +
                      ": exists; not replaced\nError Converting b.wf1\nCreating2 c" + ext + "\n",
                  run.err);
        EXPECT_EQ(readFileBytes(plain.file("a" + ext)), readFileBytes(kept.file("a" + ext)));
        EXPECT_EQ(readFileBytes(plain.file("c" + ext)), readFileBytes(kept.file("c" + ext)));
        EXPECT_EQ("kept", readFileText(kept.file("b" + ext)));
        // The plain run made its own b output and the other folder had one already, so the names
        // agree unless the refused export left a temporary or a file is missing.
        EXPECT_EQ(listDir(plain.path()), listDir(kept.path()));
    }
}

// An output that exists and is an input is reported as the input, as
// without the option.
TEST(NoClobber, AnOutputThatIsAnInputGetsTheSameFileRefusal)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The check against the inputs comes before the check for an existing file; in the other order
    // the message would be "exists; not replaced". The third case names the input as ./a.csv, so
    // the comparison cannot rest on the spelling alone, and the message repeats the input as it
    // was typed.
    const std::vector<Case> cases = {
        {{"--no-clobber", "a.wfm", "a.isf"},
         "Creating a.isf\nveltrane: a.isf: is the input a.isf; not written\nError Converting a.wfm\n"},
        {{"--no-clobber", "--npy", "a.wfm", "a.npy"},
         "Creating a.npy\nveltrane: a.npy: is the input a.npy; not written\nError Converting a.wfm\n"},
        {{"--no-clobber", "--verbose", "-l", "a.wfm", "./a.csv"},
         "Creating a.csv\nveltrane: a.csv: is the input ./a.csv; not written\nError Converting a.wfm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        writeInput(dir, "a.wfm", shortWfm());
        // All three possible outputs hold this capture, whatever their extension, so one setup
        // serves every case and a write to any of them would be seen.
        const Bytes capture = isf8();
        for (const char* name : {"a.isf", "a.npy", "a.csv"})
            writeInput(dir, name, capture);
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        for (const char* name : {"a.isf", "a.npy", "a.csv"})
            EXPECT_EQ(capture, readFileBytes(dir.file(name))) << name;
    }
}

// The second conversion of the line to the same output name finds the
// first one's file.
TEST(NoClobber, AnOutputOfTheSameRunIsKeptToo)
{
    TempDir dir;
    writeInput(dir, "a.wfm", shortWfm());
    writeInput(dir, "a.wf1", extendedWfm());
    // Both inputs lead to a.csv. The first creates it and the second is refused, since the option
    // looks at what exists when each file is reached and not at what existed when the run began.
    RunResult run = runProgram(dir.path(), {"--no-clobber", "-l", "a.wfm", "a.wf1"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("Creating a.csv\nCreating a.csv\nveltrane: a.csv: exists; not replaced\nError Converting a.wf1\n",
              run.err);
    TempDir alone;
    writeInput(alone, "a.wfm", shortWfm());
    ASSERT_EQ(0, runProgram(alone.path(), {"-l", "a.wfm"}).status);
    // The kept file must be the complete output of the first input, not one that the refused
    // conversion had opened and emptied.
    EXPECT_EQ(readFileBytes(alone.file("a.csv")), readFileBytes(dir.file("a.csv")));
}

// ---------------------------------------------------------------------------
// --info

TEST(Info, PrintsTheSummaryOfEveryInputKindAndWritesNothing)
{
    WfmSpec colon = shortSpec(4);
    // The variant of the short form with its colon flag set. It is stored as colon.WFM, so the
    // upper-case extension is tried along with it.
    colon.colon = true;
    WfmSpec corrupt = shortSpec(4);
    corrupt.corruptChecksum = true;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* summary;
    };
    // The cut short-form file has 7 + 1 + 3 + 8 + 124 = 143 bytes and ends right after the header
    // image, before the leading charge block. The same cut fails when a conversion is asked for,
    // but a summary needs nothing beyond the image. For ISF the cut takes away the 4 sample bytes
    // and leaves the preamble whole.
    const std::vector<Case> cases = {
        {"short.wfm", shortWfm(), "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        {"colon.WFM", buildWfm(colon, fourWords), "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        {"long.wf1", extendedWfm(), "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        {"eight.isf", isf8(), "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        {"wide.isf", isf16(), "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        // Only the header is read: neither the checksum nor missing samples
        // count.
        {"badsum.wfm", buildWfm(corrupt, fourWords),
         "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        {"nosamples.wfm", prefix(shortWfm(), 7 + 1 + 3 + 8 + 124),
         "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        {"nosamples.isf", prefix(isf8(), isf8().size() - 4),
         "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
        // Described, though its conversion is refused.
        {"envelope.isf", isfWith("PT_FMT Y", "PT_FMT ENV;:WFMPRE"),
         "Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode"},
    };
    // One folder and one run for all the cases, so the summaries must also come out in the order
    // of the arguments, and a file that is described must not disturb the next.
    TempDir dir;
    std::vector<std::string> args = {"--info"};
    std::string expected;
    for (const Case& c : cases) {
        writeInput(dir, c.name, c.bytes);
        args.push_back(c.name);
        expected += std::string(c.name) + ": " + c.summary + "\n";
    }
    std::vector<std::string> before = listDir(dir.path());
    RunResult run = runProgram(dir.path(), args);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(expected, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(before, listDir(dir.path()));
}

// The letters other than -~ change nothing: no -i summary, no refusal, no
// output of the ISF that -w or the default would refuse.
TEST(Info, TheLettersHaveNoEffect)
{
    // Without --info the same letters would choose an output format, print a summary of their own
    // or refuse one of the two inputs. The option is tried before, between and after them, as its
    // place on the line must not matter.
    const std::vector<std::vector<std::string>> lines = {
        {"--info", "a.wfm", "c.isf"},
        {"-w", "--info", "a.wfm", "c.isf"},
        {"-i", "-r", "-8-", "a.wfm", "c.isf", "--info"},
        {"-m", "-b-", "-s-", "-p-", "-d-", "--info", "a.wfm", "c.isf"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(joined(args));
        TempDir dir;
        writeInput(dir, "a.wfm", shortWfm());
        writeInput(dir, "c.isf", isf8());
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("a.wfm: Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode\n"
                  "c.isf: Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode\n",
                  run.out);
        EXPECT_EQ("", run.err);
        EXPECT_EQ((std::vector<std::string>{"a.wfm", "c.isf"}), listDir(dir.path()));
    }
}

// -~ dumps the header before the summary line, as it does for a
// conversion.
TEST(Info, DebugDumpsTheHeaderFirst)
{
    TempDir dir;
    writeInput(dir, "a.wfm", shortWfm());
    // An ordinary conversion supplies the expected text: its whole standard output is taken as the
    // dump. The layout of the dump is thus not fixed here, only that both kinds of run print the
    // same one.
    RunResult dump = runProgram(dir.path(), {"-~", "-p-", "-d-", "a.wfm"});
    ASSERT_EQ(0, dump.status);
    RunResult run = runProgram(dir.path(), {"-~", "--info", "a.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(dump.out + "a.wfm: Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode\n", run.out);
    EXPECT_EQ("", run.err);
}

TEST(Info, AFileThatIsNotAWaveformFailsAsUsual)
{
    TempDir dir;
    writeInput(dir, "a.wfm", shortWfm());
    writeFileText(dir.file("fake.isf"), "hello\n");
    writeFileText(dir.file("notes.txt"), "x");
    // The valid a.wfm stands before and after the bad file. Without --keep-going the run ends at
    // fake.isf, so only one summary is printed, while the skipped notes.txt does not stop it.
    RunResult run = runProgram(dir.path(), {"--info", "notes.txt", "a.wfm", "fake.isf", "a.wfm"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("a.wfm: Ch1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode\n", run.out);
    EXPECT_EQ("Don't know how to convert notes.txt\n"
              "Error reading ISF waveform preamble in fake.isf\nError Converting fake.isf\n",
              run.err);
    RunResult verbose = runProgram(dir.path(), {"--info", "--verbose", "fake.isf"});
    EXPECT_EQ(1, verbose.status);
    EXPECT_EQ("veltrane: fake.isf: not a waveform file: no WFMPRE keyword; it begins with \"hello\\n\"\n"
              "Error reading ISF waveform preamble in fake.isf\nError Converting fake.isf\n",
              verbose.err);
}

// ---------------------------------------------------------------------------
// The options on the command line

TEST(RunOptions, RepeatsAndTwoOutputKindsAreDuplicateFlags)
{
    // The first two lines combine two output kinds, the others repeat one option. Some have the
    // second option after the input name, so the whole line must be checked before any file is
    // converted.
    const std::vector<std::vector<std::string>> lines = {
        {"--info", "--npy", "a.wfm"},
        {"--npy", "a.wfm", "--info"},
        {"--info", "--info", "a.wfm"},
        {"--verbose", "a.wfm", "--verbose"},
        {"--keep-going", "--keep-going", "a.wfm"},
        {"--no-clobber", "-l", "--no-clobber", "a.wfm"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(joined(args));
        TempDir dir;
        writeInput(dir, "a.wfm", shortWfm());
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Error in Flags - Duplicate or Opposing Flags\n", run.err);
        // Together with the missing "Creating" line this shows that the line was refused as a
        // whole, before a.wfm was touched.
        EXPECT_EQ(std::vector<std::string>{"a.wfm"}, listDir(dir.path()));
    }
}

TEST(RunOptions, MisspelledNamesShowTheUsage)
{
    // Names must match in full and in case. A shortened "--verbos" is not completed, as
    // getopt_long would do, and "--info=1" is refused because the option takes no value.
    for (const std::string arg : {"--Verbose", "--keep_going", "--noclobber", "--info=1", "--verbos"}) {
        SCOPED_TRACE(arg);
        TempDir dir;
        writeInput(dir, "a.wfm", shortWfm());
        RunResult run = runProgram(dir.path(), {arg, "a.wfm"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(std::vector<std::string>{"a.wfm"}, listDir(dir.path()));
    }
}

// The bash completion offers the long options not yet on the line, and
// --info only where no other output kind stands.
TEST(RunOptions, BashCompletesThem)
{
    struct Case {
        std::string words;
        // The index in COMP_WORDS of the word being completed, where 0 is the command itself. In
        // "veltrane --verbose -l --k" the word --k has the index 3.
        int current;
        std::string offered;
    };
    // The word being completed does not count as already used: "--info" at index 1 still offers
    // itself, while "--info --i" offers nothing. In the last case --no-clobber is missing because
    // it is on the line, and --npy because --info already stands as the output kind. The order of
    // the offers is checked too.
    const std::vector<Case> cases = {
        {"veltrane --verbose -l --k", 3, "--keep-going\n"},
        {"veltrane --keep-going --k", 2, ""},
        {"veltrane --n", 1, "--npy\n--no-clobber\n"},
        {"veltrane --v", 1, "--version\n--verbose\n"},
        {"veltrane --info", 1, "--info\n"},
        {"veltrane --info --i", 2, ""},
        {"veltrane --npy a.wfm --i", 3, ""},
        {"veltrane --no-clobber --info --", 3, "--help\n--version\n--verbose\n--keep-going\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        TempDir dir;
        // Does by hand what bash does at a press of the Tab key: it loads the completion, sets the
        // two COMP variables, calls the function and prints the COMPREPLY array, one entry per
        // line. The words go unquoted into the array so that the shell splits them at the spaces;
        // a case must therefore not use characters special to the shell. An empty array prints
        // nothing and matches the empty expectation.
        std::string script = "source '" + std::string(VELTRANE_SOURCE_DIR) +
                             "/tools/veltrane-completion.bash'; COMP_WORDS=(" + c.words +
                             "); COMP_CWORD=" + std::to_string(c.current) +
                             "; _veltrane; for w in \"${COMPREPLY[@]}\"; do echo \"$w\"; done";
        RunResult run = runCommand(dir.path(), "/bin/bash", {"-c", script});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.offered, run.out);
    }
}

}  // namespace
