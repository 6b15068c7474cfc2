// SPDX-License-Identifier: Apache-2.0
// The export kinds (--npy, --wav, --sigrok) run through the built program and
// read back by the programs users read them with: NumPy, Python's wave
// module, sox and sigrok-cli. The spreadsheet file of the same input is the
// reference for the values; the long options, the naming, the letters that
// have no effect, the refusals and the inputs that end early are checked by
// whole messages, exit status and the folder's contents.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/arguments.h"
#include "support/expected_texts.h"
#include "support/export_kinds.h"
#include "support/harness.h"

#include "writers/output_kinds.h"

namespace {

// An absolute path, so the reader scripts below run under this interpreter whatever PATH holds.
// Three of them import numpy, which must be installed there; the WAV reader needs only the
// standard library.
constexpr const char* python = "/usr/bin/python3";

using Words = std::vector<std::uint16_t>;

// ---------------------------------------------------------------- inputs

struct Input {
    // Names the input in the failure trace, since the test that loops over these reuses the same
    // few file names.
    std::string what;
    std::string name;            // the input's file name
    Bytes file;
    // One signed 16-bit number for each sample, in file order. They are what the WAV must hold,
    // and its size is the expected row, frame and float count.
    std::vector<int> values;     // the samples' own values v
    // The rounded reciprocal of the sample interval: 0.0002 s gives 5000.
    std::uint32_t rate;          // the sample rate WAV and sigrok files carry
    std::string source;          // the channel's name
    // The text before the output's name on standard error: "Creating " for the .wfm and .wf1
    // inputs, "Creating2 " for the ISF ones.
    std::string announce;        // "Creating " or "Creating2 "
    // For a binary waveform file, the header fields the times and volts are
    // worked out from: form, gain, offset, position, seconds per point,
    // points, trigger (percent or fraction), horizontal offset (0: only ISF
    // input has one, XZERO).
    std::vector<std::string> fields;
};

// Writes a double so that Python's float() gets the very same bits back: 17 significant digits are
// enough for any finite double, so 0.1 goes over as 0.10000000000000001. With fewer digits the
// bit-for-bit comparison in npyExact could fail on a correct file.
std::string number(double x)
{
    // The longest finite result, with sign, 17 digits, point and a three-digit exponent, takes 24
    // characters, so 40 leaves room.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// Short-form samples: the edges of the 16-bit range and a few between.
const Words shortWords = {0x8000, 0x7FFF, 0x0000, 0xFFFF, 0x0100, 0x1234, 0xFF00, 0xC350};
// One-byte samples (extended form, ISF 8-bit): v is the byte in the high half.
const Words byteSamples = {0x80, 0x7F, 0x00, 0xFF, 0x01, 0x9C, 0x64, 0x12, 0xE7, 0x40};

// Takes the first n entries. n must not exceed the table's size (8 in shortWords, 10 in
// byteSamples), because nothing here checks it and the end iterator would run past the data.
Words firstOf(const Words& all, std::size_t n)
{
    return Words(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
}

// Turns raw 16-bit patterns into the signed numbers the exports should show, by way of int16_t:
// 0x8000 becomes -32768, 0xFFFF becomes -1 and 0xC350 becomes -15536. Without that cast they would
// widen to positive values.
std::vector<int> wordValues(const Words& words)
{
    std::vector<int> v;
    for (std::uint16_t w : words)
        v.push_back(static_cast<std::int16_t>(w));
    return v;
}

// Gives the 16-bit value of a one-byte sample, with the byte on top and zeros below. 0x80 becomes
// 0x8000 and so -32768, 0x9C becomes -25600 and 0x01 becomes 256. The inner cast cuts the shifted
// int to 16 bits before the sign is taken.
std::vector<int> byteValues(const Words& bytes)
{
    std::vector<int> v;
    for (std::uint16_t b : bytes)
        v.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(b << 8)));
    return v;
}

// Builds a short-form input together with all that is expected of it. The trigger position is a
// percentage here, and the rate and channel name are handed in by the caller, not worked out, so
// the test does not repeat the program's own arithmetic for them.
Input shortInput(const std::string& what, std::size_t points, std::int16_t trigPos, double secondsPerPoint, std::uint32_t rate, std::int16_t source, const std::string& sourceName)
{
    WfmSpec spec;
    spec.header = exampleHeader(static_cast<std::uint32_t>(points));
    spec.header.trigPos = trigPos;
    spec.header.horzScalePerPoint = secondsPerPoint;
    // A non-zero offset and position make both terms of the volts formula count; at zero, a wrong
    // sign or a missing term would go unseen.
    spec.header.vertOffset = 0.25;
    spec.header.vertPosDiv = -1.5;
    spec.header.sourceWfm = source;
    Words words = firstOf(shortWords, points);
    const WaveformHeader& h = spec.header;
    // The field strings go to npyExact as sys.argv[2] to sys.argv[9], so their order here must
    // stay in step with the script. They are taken from the finished header, which makes them the
    // values the file really carries.
    return {what, "run.wfm", buildWfm(spec, words), wordValues(words), rate, sourceName, "Creating ",
            {"short", number(h.vertGain), number(h.vertOffset), number(h.vertPosDiv), number(secondsPerPoint),
             std::to_string(points), std::to_string(trigPos), "0"}};
}

// The extended-form counterpart of shortInput, with one-byte samples. The trigger is a fraction of
// the record, so 0.2 of 10 points puts time zero at sample 2, and npyExact does not divide by 100
// for this form.
Input extendedInput(const std::string& what, std::size_t points, double acqTrigPos, double secondsPerPoint,
                    std::uint32_t rate)
{
    WfmSpec spec;
    spec.extended = true;
    spec.header = exampleHeader(static_cast<std::uint32_t>(points));
    // A decoy: a converter that took its count from this field would write 3 rows in place of the
    // 9 or 10 expected.
    spec.header.recordLength = 3;  // not this form's count
    spec.header.acqLength = static_cast<std::uint32_t>(points);
    spec.header.acqTrigPos = acqTrigPos;
    // A charge count other than zero puts bytes around the samples, so an export that started
    // reading too early would show wrong values.
    spec.header.acqCharge = 6;
    spec.header.horzScalePerPoint = secondsPerPoint;
    spec.header.vertGain = 2.0;
    Words bytes = firstOf(byteSamples, points);
    const WaveformHeader& h = spec.header;
    return {what, "run.wf1", buildWfm(spec, bytes), byteValues(bytes), rate, "Ch1", "Creating ",
            {"extended", number(h.vertGain), number(h.vertOffset), number(h.vertPosDiv), number(secondsPerPoint),
             std::to_string(points), number(acqTrigPos), "0"}};
}

// Builds an ISF input by patching the horizontal offset into a ready preamble. Its field list
// stays empty, which makes the value test skip the bit-for-bit check; the times are then compared
// only with the spreadsheet's text.
Input isfInput(const std::string& what, std::size_t points, bool twoBytes, bool lsb, const std::string& xZero)
{
    std::string preamble = isfPreamble(static_cast<std::uint32_t>(points), twoBytes, lsb);
    // The text must be present in the preamble: for npos, replace would throw std::out_of_range
    // and end the test.
    std::size_t at = preamble.find("XZERO 0;");
    // Eight is the length of "XZERO 0;", with the semicolon, which the new text puts back.
    preamble.replace(at, 8, "XZERO " + xZero + ";");
    Words samples = twoBytes ? firstOf(shortWords, points) : firstOf(byteSamples, points);
    return {what, "run.isf", buildIsf(preamble, samples, twoBytes, lsb),
            twoBytes ? wordValues(samples) : byteValues(samples), 5000, "Ch1", "Creating2 ", {}};
}

// The inputs of the main value test. Between them they cover both waveform forms, three ISF
// layouts, odd and even lengths, and triggers at both ends and in between. Two intervals probe the
// rounding of the rate: 0.3 s is 3.33 Hz and gives 3, while 0.4 s is exactly 2.5 Hz and also gives
// 3, so a half goes up.
std::vector<Input> valueInputs()
{
    return {
        shortInput("short form, odd length, trigger at 50 %", 7, 50, 0.0002, 5000, 107, "Ch1"),
        shortInput("short form, even length, trigger at 0 %", 8, 0, 4e-7, 2500000, 112, "Math2"),
        shortInput("short form, trigger at 100 %, rate rounded", 5, 100, 0.3, 3, 116, "Ref3"),
        shortInput("short form, trigger at 30 %, half a hertz up", 6, 30, 0.4, 3, 108, "Ch2"),
        extendedInput("extended form, odd length", 9, 0.5, 1e-6, 1000000),
        extendedInput("extended form, even length", 10, 0.2, 2e-9, 500000000),
        isfInput("ISF 8-bit", 10, false, false, "0"),
        isfInput("ISF 16-bit, MSB first, horizontal offset", 7, true, false, "-1.5E-3"),
        isfInput("ISF 16-bit, LSB first, horizontal offset", 8, true, true, "2.5E-2"),
    };
}

// Keeps the name up to and including its first dot, so "run.wfm" gives "run." and an extension can
// be appended directly. It suits bare file names only: a dot in a folder name would be taken
// first. Without a dot, npos + 1 wraps to 0 and the result is empty.
std::string stemOf(const std::string& name)
{
    return name.substr(0, name.find('.') + 1);
}

// ---------------------------------------------------------------- readers

RunResult runPython(const std::string& dir, const char* script, const std::vector<std::string>& args)
{
    // With -c, Python sets sys.argv[0] to "-c", so the first entry of args is sys.argv[1] in the
    // script.
    std::vector<std::string> all{"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return runCommand(dir, python, all);
}

// Loads the .npy and writes its rows as the spreadsheet lines are written.
constexpr const char* npyAsLines = R"(
import sys, numpy
a = numpy.load(sys.argv[1])
assert a.dtype == numpy.dtype('<f8') and a.ndim == 2 and a.shape[1] == 2, (a.dtype, a.shape)
with open(sys.argv[2], 'wb') as f:
    for t, y in a.tolist():
        f.write(('%1.9le,%0.9lg\r\n' % (t, y)).encode())
print(a.shape[0])
)";

// Whether the .npy holds, bit for bit, the times and volts worked out in
// Python (IEEE doubles, the same operations in the same order) from the
// header fields and the samples' values.
constexpr const char* npyExact = R"(
import sys, numpy
form = sys.argv[2]
g, o, p, s = (float(x) for x in sys.argv[3:7])
n, trig, offset = int(sys.argv[7]), float(sys.argv[8]), float(sys.argv[9])
values = [int(v) for v in sys.argv[10].split()]
rows = []
for i, v in enumerate(values):
    if form == 'short':
        t = (i - n * trig / 100.0) * s + offset
        if 0.1 * s > abs(t):
            t = 0.0
    else:
        t = (i - n * trig) * s
    rows.append((t, g / 25.0 / 256.0 * v + o - g * p))
a = numpy.load(sys.argv[1])
expected = numpy.array(rows, dtype='<f8').reshape(len(values), 2)
print(numpy.array_equal(a.view('<u8'), expected.view('<u8')))
)";

// The WAV's format and its samples, as Python's wave module reads them.
constexpr const char* wavSamples = R"(
import sys, wave, struct
w = wave.open(sys.argv[1], 'rb')
n = w.getnframes()
data = w.readframes(n)
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n, w.getcomptype())
print(' '.join(str(v) for v in struct.unpack('<%dh' % n, data)))
)";

// The session file's entries, and whether its floats are, bit for bit, the
// volts of the .npy rounded to float32.
constexpr const char* sigrokFloats = R"(
import sys, zipfile, numpy
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
names = z.namelist()
chunks = sorted((n for n in names if n.startswith('analog-1-1-')), key=lambda n: int(n.rsplit('-', 1)[1]))
data = b''.join(z.read(n) for n in chunks)
floats = numpy.frombuffer(data, dtype='<f4')
volts = numpy.load(sys.argv[2])[:, 1].astype(numpy.float32)
print(' '.join(names))
print(' '.join(str(z.getinfo(n).file_size) for n in chunks))
print(floats.size, numpy.array_equal(floats.view('<u4'), volts.astype('<f4').view('<u4')))
print(z.read('version').decode(), end='|')
print(z.read('metadata').decode(), end='|')
)";

// Puts a space between the numbers and none at either end, so the result serves both as one script
// argument, which the script splits again, and as the exact line that wavSamples prints. An empty
// list gives an empty string.
std::string joinedValues(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

// Lays the samples out as a WAV data chunk stores them, for comparison with sox's raw output.
std::string littleEndian(const std::vector<int>& values)
{
    std::string bytes;
    for (int v : values) {
        // The conversion is modulo 2^16, so a negative value gets its two's complement pattern:
        // -15536 becomes 0xC350 and is written as 50 C3.
        auto w = static_cast<std::uint16_t>(v);
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>(w >> 8);
    }
    return bytes;
}

// The whole output expected from sigrok-cli --show for a session with one analog channel; count is
// the number of samples, not of bytes.
std::string showText(std::uint32_t rate, const std::string& source, std::size_t count)
{
    return "Samplerate: " + std::to_string(rate) + "\nChannels: 1\n- " + source +
           ": analog\nAnalog sample count: " + std::to_string(count) + "\n";
}

// The expected text of the session's metadata entry. It is compared whole, so a changed key, a
// changed order or an extra blank line fails the tests.
std::string metadataText(std::uint32_t rate, const std::string& source)
{
    return "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=" + std::to_string(rate) +
           "\ntotal analog=1\nanalog1=" + source + "\n";
}

// ---------------------------------------------------------------- values

TEST(ExportValues, ReadBackByNumpyWaveSoxAndSigrok)
{
    // For each input, the spreadsheet and all the exports are made in one fresh folder and then
    // read back from there. A failed ASSERT ends the whole test, so the later inputs are not
    // tried; a failed EXPECT lets the loop go on.
    for (const Input& in : valueInputs()) {
        SCOPED_TRACE(in.what);
        TempDir dir;
        writeFileBytes(dir.file(in.name), in.file);
        std::string stem = stemOf(in.name);
        std::size_t n = in.values.size();

        // The spreadsheet run comes first because its file is the reference for the .npy further
        // down.
        RunResult sheet = runProgram(dir.path(), {"-l", in.name});
        ASSERT_EQ(0, sheet.status) << sheet.err;
        for (const char* kind : builtExportKinds()) {
            std::string out = stem + exportExtensionOf(kind);
            RunResult run = runProgram(dir.path(), {kind, in.name});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(in.announce + out + "\n", run.err);
        }
        // The folder must hold the input, the spreadsheet and one file for each kind, and nothing
        // else, so a temporary file left behind would show. This has to be checked before the next
        // step, which adds npy.txt.
        std::vector<std::string> written{stem + "csv", stem + "npy", stem + "wav", in.name};
        if (sigrokBuilt)
            written.push_back(stem + "sr");
        EXPECT_EQ(sortedNames(written), listDir(dir.path()));

        RunResult npy = runPython(dir.path(), npyAsLines, {stem + "npy", "npy.txt"});
        ASSERT_EQ(0, npy.status) << npy.err;
        EXPECT_EQ(std::to_string(n) + "\n", npy.out);
        // Compares text, so times agree to ten significant digits and volts to nine. Smaller
        // differences are left to the exact check below.
        EXPECT_EQ(readFileText(dir.file(stem + "csv")), readFileText(dir.file("npy.txt")));
        // Only the waveform files carry fields. The order is the .npy name, the eight fields, then
        // all the samples as one argument, which lands in sys.argv[10].
        if (!in.fields.empty()) {
            std::vector<std::string> args{stem + "npy"};
            args.insert(args.end(), in.fields.begin(), in.fields.end());
            args.push_back(joinedValues(in.values));
            RunResult exact = runPython(dir.path(), npyExact, args);
            EXPECT_EQ("True\n", exact.out) << exact.err;
        }

        RunResult wav = runPython(dir.path(), wavSamples, {stem + "wav"});
        ASSERT_EQ(0, wav.status) << wav.err;
        // The first line reads one channel, two bytes a sample, the rate, the frame count and
        // "NONE" for uncompressed PCM. The second holds the samples, which must be the unscaled
        // values and not volts.
        EXPECT_EQ("1 2 " + std::to_string(in.rate) + " " + std::to_string(n) + " NONE\n" +
                      joinedValues(in.values) + "\n",
                  wav.out);
        // sox shows the rate as %g does.
        RunResult soxRate = runCommand(dir.path(), "/usr/bin/sox", {"--i", "-r", stem + "wav"});
        // Formatted with %g on this side too: six significant digits turn 500000000 into 5e+08 and
        // 2500000 into 2.5e+06, so printing the integer would not match.
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g\n", static_cast<double>(in.rate));
        EXPECT_EQ(rate, soxRate.out) << soxRate.err;
        RunResult soxRaw = runCommand(dir.path(), "/usr/bin/sox", {stem + "wav", "-t", "raw", "-"});
        EXPECT_EQ(0, soxRaw.status) << soxRaw.err;
        // A second reader of the same WAV: sox must give back the samples byte for byte, with no
        // header and no change of level.
        EXPECT_EQ(asText(textBytes(littleEndian(in.values))), asText(textBytes(soxRaw.out)));

        // The .sr checks are the last in the loop body, so leaving here skips nothing else for
        // this input.
        if (!sigrokBuilt)
            continue;
        RunResult show = runCommand(dir.path(), "/usr/bin/sigrok-cli", {"-i", stem + "sr", "--show"});
        EXPECT_EQ(0, show.status) << show.err;
        EXPECT_EQ(showText(in.rate, in.source, n), show.out);
        // The .npy serves as the reference for the floats. Its volts were checked above, so here
        // only the rounding to float32 and the layout of the archive are in question.
        RunResult sr = runPython(dir.path(), sigrokFloats, {stem + "sr", stem + "npy"});
        ASSERT_EQ(0, sr.status) << sr.err;
        // Short records fit in one chunk entry of four bytes a sample: seven samples give "28",
        // then "7 True". The bars are printed by the script and show where the version and
        // metadata texts end, since a trailing newline would otherwise be hard to see.
        EXPECT_EQ("version metadata analog-1-1-1\n" + std::to_string(4 * n) + "\n" + std::to_string(n) +
                      " True\n2|" + metadataText(in.rate, in.source) + "|",
                  sr.out);
    }
}

// Checks that a record longer than one chunk is split at the right place and that the joined
// chunks still hold every sample in order.
TEST(ExportValues, LongRecordInChunksOfFourMebibytes)
{
    if (!sigrokBuilt)
        GTEST_SKIP() << "this build writes no sigrok session files";
    // 1,100,000 samples: one full chunk of 2^20 floats and the rest.
    constexpr std::uint32_t points = 1100000;
    WfmSpec spec;
    spec.header = exampleHeader(points);
    TempDir dir;
    std::FILE* f = std::fopen(dir.file("long.wfm").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The samples are generated one at a time and go straight to the file, so the test needs no
    // 1,100,000-entry vector of its own.
    emitWfm(spec, [](std::uint64_t i) { return sineWord(i, points); }, fileSink(f));
    // Buffered bytes may be written only at the close, so a full disk can first show up here; the
    // converter must not start on a half-written input.
    ASSERT_EQ(0, std::fclose(f));

    // The .npy is made as well because sigrokFloats takes its volts from it.
    for (const char* kind : {"--npy", "--sigrok"}) {
        RunResult run = runProgram(dir.path(), {kind, "long.wfm"});
        ASSERT_EQ(0, run.status) << run.err;
    }
    RunResult show = runCommand(dir.path(), "/usr/bin/sigrok-cli", {"-i", "long.sr", "--show"});
    EXPECT_EQ(showText(5000, "Ch1", points), show.out) << show.err;
    RunResult sr = runPython(dir.path(), sigrokFloats, {"long.sr", "long.npy"});
    ASSERT_EQ(0, sr.status) << sr.err;
    // 2^20 floats are 4194304 bytes; the other 1100000 - 1048576 = 51424 floats are 205696 bytes
    // in the second entry.
    EXPECT_EQ("version metadata analog-1-1-1 analog-1-1-2\n4194304 205696\n1100000 True\n2|" +
                  metadataText(5000, "Ch1") + "|",
              sr.out);
}

// A header that declares no samples is a valid input: every export must succeed and give a
// well-formed file with nothing in it.
TEST(ExportValues, EmptyRecord)
{
    WfmSpec spec;
    spec.header = exampleHeader(0);
    TempDir dir;
    writeFileBytes(dir.file("none.wfm"), buildWfm(spec, {}));
    for (const char* kind : builtExportKinds()) {
        RunResult run = runProgram(dir.path(), {kind, "none.wfm"});
        ASSERT_EQ(0, run.status) << run.err;
    }
    RunResult wav = runPython(dir.path(), wavSamples, {"none.wav"});
    // Zero frames, but still the full format with its rate. The second newline is the empty line
    // that the script prints for an empty sample list.
    EXPECT_EQ("1 2 5000 0 NONE\n\n", wav.out) << wav.err;
    if (!sigrokBuilt)
        return;
    RunResult show = runCommand(dir.path(), "/usr/bin/sigrok-cli", {"-i", "none.sr", "--show"});
    EXPECT_EQ(0, show.status) << show.err;
    RunResult sr = runPython(dir.path(), sigrokFloats, {"none.sr", "none.npy"});
    // An empty record still has its one chunk entry, of zero bytes. The script takes the volts
    // column of the .npy, so that array must keep its two columns even with no rows.
    EXPECT_EQ("version metadata analog-1-1-1\n0\n0 True\n2|" + metadataText(5000, "Ch1") + "|", sr.out)
        << sr.err;
}

// ---------------------------------------------------------------- long options

struct OptionCase {
    // Passed in this order, which matters: many cases differ only in which option comes first.
    std::vector<std::string> args;
    int status;
    // Both streams are compared whole, so an empty string here or in err means that nothing may be
    // printed there.
    std::string out;
    std::string err;
};

// The full text expected from --help. The usage text that refusals print on standard error is
// embedded unchanged between the command list and the long options, so a change to it shows in
// both places.
std::string helpText()
{
    return "  veltrane convert [OPTIONS] PATH...\n"
           "      converts waveform files, or folders of them, into another kind\n"
           "  veltrane info [OPTIONS] PATH...\n"
           "      describes waveform files, for a person or as JSON Lines\n"
           "  veltrane help [convert|info]\n"
           "      shows this overview, or the help of one command\n"
           "\n" +
           std::string(usageText) +
           "\t\tLong options:\n"
           "\t\t\t--npy\twrite time and volts as a NumPy .npy file\n"
           "\t\t\t--wav\twrite the samples as a WAV audio file\n"
           "\t\t\t--sigrok\twrite a sigrok session file (.sr) for PulseView\n"
           "\t\t\t--svg\tdraw the waveform as an SVG picture\n"
           "\t\t\t--json\tdescribe the waveform as a JSON object\n"
           "\t\t\t--mat\twrite time, volts, codes and the header as a MATLAB/Octave .mat file\n"
           "\t\t\t--info\tprint NAME: SUMMARY on standard output; write no file\n"
           "\t\t\t--verbose\tsay why a file failed: veltrane: NAME: REASON\n"
           "\t\t\t--keep-going\tafter a failed file, go on with the next\n"
           "\t\t\t--no-clobber\tnever replace an existing output file\n"
           "\t\t\t--help\tshow this help and exit\n"
           "\t\t\t--version\tshow the version and exit\n"
           "\t\tWith an output kind, the letters other than -i and -~ have no effect.\n"
           "\t\tWith --info, only -~ has an effect.\n"
           "\tsee also: veltrane convert, veltrane info (veltrane help)\n";
}

TEST(LongOptions, TakenInTheOptionPassWhereALetterWouldAct)
{
    const std::string version = "VELTRANE Version 2.1 - waveform file converter\n";
    const std::string dup = duplicateFlagsText;
    // Options are read from left to right and the first one that settles the outcome wins: "--help
    // -q" prints the help, "-q --help" is refused. Long options must match exactly, so another
    // case, an added "=1", a third dash or a bare "--" is unknown. Repeats, and two output kinds
    // together, are judged only after all options are read; that is why "--npy --wav -q" gets the
    // usage text and not the duplicate message.
    const OptionCase cases[] = {
        {{"--help"}, 0, helpText(), ""},
        {{"--version"}, 0, version, ""},
        {{"--help", "run.wfm"}, 0, helpText(), ""},
        {{"run.wfm", "--version", "-l"}, 0, version, ""},
        {{"--help", "-q"}, 0, helpText(), ""},
        {{"-q", "--help"}, 1, "", usageText},
        {{"--version", "--help"}, 0, version, ""},
        {{"--help", "--help"}, 0, helpText(), ""},
        {{"-p", "-p", "--help"}, 0, helpText(), ""},  // repeats are judged after the pass
        {{"--npy", "--npy", "--help"}, 0, helpText(), ""},
        {{"--bogus"}, 1, "", usageText},
        {{"--NPY", "run.wfm"}, 1, "", usageText},
        {{"--npy=1", "run.wfm"}, 1, "", usageText},
        {{"--Help"}, 1, "", usageText},
        {{"--help=1"}, 1, "", usageText},
        {{"--", "run.wfm"}, 1, "", usageText},
        {{"---npy", "run.wfm"}, 1, "", usageText},
        {{"--npy", "--bogus", "--help"}, 1, "", usageText},
        {{"--npy", "--npy", "run.wfm"}, 1, "", dup},
        {{"--wav", "run.wfm", "--wav"}, 1, "", dup},
        {{"--npy", "--wav", "run.wfm"}, 1, "", dup},
        {{"--sigrok", "--npy", "run.wfm"}, 1, "", dup},
        {{"--wav", "--json", "run.wfm"}, 1, "", dup},
        {{"--npy", "-l", "-l", "run.wfm"}, 1, "", dup},
        {{"--npy", "--wav", "-q"}, 1, "", usageText},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        WfmSpec spec;
        spec.header = exampleHeader(4);
        // A good input is present in every case, so an option line that was wrongly accepted would
        // convert it and show up as a second file in the folder.
        writeFileBytes(dir.file("run.wfm"), buildWfm(spec, {1, 2, 3, 4}));
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(std::vector<std::string>{"run.wfm"}, listDir(dir.path()));  // nothing converted
    }
}

// ---------------------------------------------------------------- naming and letters

TEST(ExportNaming, StemOfTheLastComponentAndTheKindsExtension)
{
    // isf and extended choose how the file's content is built, apart from its name; output is the
    // path expected both in the message and on disk.
    struct Case {
        std::string input;
        bool isf;
        bool extended;
        std::string kind;
        std::string output;
    };
    // The stem ends at the first dot of the last path component. In "data.v2/run.isf" the folder's
    // dot is left alone, giving "data.v2/run.wav", while "run.isf.old" loses both endings and
    // gives "run.npy". The input's ending may be in capitals or unusual.
    const Case cases[] = {
        {"CAP.WFM", false, false, "--npy", "CAP.npy"},
        {"data.v2/run.isf", true, false, "--wav", "data.v2/run.wav"},
        {"data.v2/run.wf1", false, true, "--sigrok", "data.v2/run.sr"},
        {"run.WF1", false, true, "--wav", "run.wav"},
        {"run.isf.old", true, false, "--npy", "run.npy"},
        {"data.v2/run.wfmx", false, false, "--sigrok", "data.v2/run.sr"},
    };
    for (const Case& c : cases) {
        if (c.kind == "--sigrok" && !sigrokBuilt)
            continue;
        SCOPED_TRACE(c.input + " " + c.kind);
        TempDir dir;
        // Made for every case, also those that do not use it, since the folder's contents are not
        // listed in this test.
        ASSERT_EQ(0, mkdir(dir.file("data.v2").c_str(), 0777));
        Bytes file;
        if (c.isf) {
            file = buildIsf(isfPreamble(3, false, false), {1, 2, 3}, false, false);
        } else {
            WfmSpec spec;
            spec.header = exampleHeader(3);
            spec.extended = c.extended;
            // The extended form has its own sample and charge counts, so the record length set by
            // exampleHeader is not enough.
            if (c.extended) {
                spec.header.acqLength = 3;
                spec.header.acqCharge = 2;
            }
            file = buildWfm(spec, {1, 2, 3});
        }
        writeFileBytes(dir.file(c.input), file);
        RunResult run = runProgram(dir.path(), {c.kind, c.input});
        EXPECT_EQ(0, run.status);
        // The announcement follows the content: the ISF data named "run.isf.old" still gets
        // "Creating2 ". The output's folder is part of the message.
        EXPECT_EQ(std::string(c.isf ? "Creating2 " : "Creating ") + c.output + "\n", run.err);
        EXPECT_TRUE(fileExists(dir.file(c.output)));
    }
}

// The letters that shape the other forms leave an export as it is, and the
// "Can't convert" refusals do not apply to it.
TEST(ExportLetters, HaveNoEffect)
{
    // Each letter comes alone, both plain and with the trailing dash, and then in a few
    // combinations. A set must not be empty, because the kind is inserted after its first entry.
    const std::vector<std::vector<std::string>> letterSets = {
        {"-p"}, {"-p-"}, {"-d"}, {"-d-"}, {"-8"}, {"-8-"}, {"-b"}, {"-b-"}, {"-s"}, {"-s-"},
        {"-r"}, {"-r-"}, {"-l"}, {"-l-"}, {"-m"}, {"-m-"}, {"-w"}, {"-w-"}, {"-x"}, {"-x-"},
        {"-p-", "-d-"}, {"-b-", "-8-", "-s-", "-m", "-x"}, {"-w", "-p", "-8", "-b"},
    };
    WfmSpec spec;
    spec.header = exampleHeader(6);
    spec.header.vertOffset = 0.125;
    const Bytes wfm = buildWfm(spec, firstOf(shortWords, 6));
    const Bytes isf = buildIsf(isfPreamble(6, true, true), firstOf(shortWords, 6), true, true);
    for (const char* kind : builtExportKinds()) {
        for (const char* input : {"run.wfm", "run.isf"}) {
            SCOPED_TRACE(std::string(kind) + " " + input);
            bool isIsf = std::strcmp(input, "run.isf") == 0;
            std::string output = "run." + exportExtensionOf(kind);
            TempDir dir;
            writeFileBytes(dir.file(input), isIsf ? isf : wfm);
            // A run without letters gives the reference bytes for this kind and input; each letter
            // set must reproduce them exactly.
            RunResult plain = runProgram(dir.path(), {kind, input});
            ASSERT_EQ(0, plain.status) << plain.err;
            const Bytes reference = readFileBytes(dir.file(output));
            for (const std::vector<std::string>& letters : letterSets) {
                SCOPED_TRACE(joined(letters));
                // Removes the previous output first. Otherwise a run that wrote nothing would be
                // compared with the old file and pass.
                ASSERT_EQ(0, unlink(dir.file(output).c_str()));
                std::vector<std::string> args = letters;
                // For the set -p- -d- this gives "-p- --npy -d- run.wfm", so the long option is
                // also tested between letters and not only in front.
                args.insert(args.begin() + 1, kind);  // among the letters
                args.push_back(input);
                RunResult run = runProgram(dir.path(), args);
                EXPECT_EQ(0, run.status);
                EXPECT_EQ("", run.out);
                EXPECT_EQ(std::string(isIsf ? "Creating2 " : "Creating ") + output + "\n", run.err);
                EXPECT_EQ(asText(reference), asText(readFileBytes(dir.file(output))));
                EXPECT_EQ(sortedNames({input, output}), listDir(dir.path()));
            }
        }
    }
}

// -i and -~ work as always: the summary and the header dump are those of
// the spreadsheet run, and so is every other message.
TEST(ExportLetters, InfoDebugAndMessagesAsForTheSpreadsheet)
{
    // Both damaged inputs differ from good ones only in the checksum, so the converter gets
    // through the samples before it can notice.
    WfmSpec bad;
    bad.header = exampleHeader(5);
    bad.corruptChecksum = true;
    WfmSpec badExtended;
    badExtended.extended = true;
    badExtended.header = exampleHeader(5);
    badExtended.header.acqLength = 5;
    badExtended.header.acqCharge = 4;
    badExtended.corruptChecksum = true;
    // No outcome is written down for any case: whatever the spreadsheet run prints and returns is
    // what the export has to match.
    struct Case {
        const char* what;
        const char* input;
        Bytes file;
        std::vector<std::string> letters;
    };
    const Case cases[] = {
        {"summary", "run.wfm", buildWfm(bad, {1, 2, 3, 4, 5}), {"-i"}},
        {"header dump and summary", "run.isf", buildIsf(isfPreamble(4, false, false), {1, 2, 3, 4}, false, false),
         {"-~", "-i"}},
        {"bad checksum, short form", "run.wfm", buildWfm(bad, {9, 8, 7, 6, 5}), {}},
        {"bad checksum, extended form", "run.wf1", buildWfm(badExtended, {9, 8, 7, 6, 5}), {"-~"}},
        {"unknown container", "run.wfm", textBytes("LLWFX #0"), {}},
        {"ISF preamble error", "run.isf", textBytes(":WFMPRE:NR_PT x;"), {}},
        {"peak detect refused", "run.isf",
         textBytes(":WFMPRE:PT_FMT ENV;:WFMPRE:NR_PT 2;:CURVE #12ab"), {}},
    };
    for (const Case& c : cases) {
        for (const char* kind : builtExportKinds()) {
            SCOPED_TRACE(std::string(c.what) + " " + kind);
            std::string stem = stemOf(c.input);
            std::string ext = exportExtensionOf(kind);
            TempDir dir;
            writeFileBytes(dir.file(c.input), c.file);
            std::vector<std::string> args = c.letters;
            // The -l and the input name go last, in this order, because the line for the export
            // run is made by removing the second entry from the end.
            args.push_back("-l");
            args.push_back(c.input);
            RunResult sheet = runProgram(dir.path(), args);
            // Takes out the -l and puts the kind in front: "-~ -i -l run.isf" becomes "--npy -~ -i
            // run.isf". The letters under test stay in both runs.
            args.erase(args.end() - 2);
            args.insert(args.begin(), kind);
            RunResult run = runProgram(dir.path(), args);
            EXPECT_EQ(sheet.status, run.status);
            EXPECT_EQ(sheet.out, run.out);
            std::string expected = sheet.err;
            // Replaces each mention of the spreadsheet's name by the export's, so "run.csv"
            // becomes "run.npy"; 3 is the length of "csv". The search restarts from the beginning
            // each time and still ends, because the new name does not contain the old one.
            for (std::size_t at; (at = expected.find(stem + "csv")) != std::string::npos;)
                expected.replace(at, stem.size() + 3, stem + ext);
            EXPECT_EQ(expected, run.err);
            // The export's file must exist exactly when the spreadsheet run succeeded, so a failed
            // conversion leaves none.
            EXPECT_EQ(sheet.status == 0, fileExists(dir.file(stem + ext)));
        }
    }
}

// ---------------------------------------------------------------- refusals

// A short-form file of three samples whose header declares `declared`,
// cut inside the samples when that is more: the header is read, the
// samples end early.
Bytes declaringFile(double secondsPerPoint, std::uint32_t declared)
{
    WfmSpec spec;
    spec.header = exampleHeader(3);
    spec.header.horzScalePerPoint = secondsPerPoint;
    Bytes file = buildWfm(spec, {0x100, 0x200, 0x300});
    // With 3 declared, the file stays whole and can be converted. For a larger count the four
    // bytes at offsets 101 to 104 are overwritten, most significant first: 2147483630 is stored as
    // 7F FF FF EE. This lets a test declare a huge record without writing gigabytes.
    if (declared != 3) {
        // Three count digits: the image starts at byte 19, its record
        // length 82 bytes in.
        for (int i = 0; i < 4; ++i)
            file[19 + 82 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(declared >> (24 - 8 * i));
        file.resize(200);
    }
    return file;
}

// An unusable rate or an oversized WAV must be refused before the output is announced or touched.
// Each case runs once in a folder without the output and once over an earlier one.
TEST(ExportRefusals, SampleRatesAndTheWavSizeLimit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        const char* kind;
        double secondsPerPoint;
        std::uint32_t declared;  // the header's sample count; the file holds 3
        std::string reason;      // empty: accepted
    };
    // Rates must fit 32 bits: 2.3e-10 s would be about 4.35e9 Hz, above 4294967295. A slow one is
    // raised to 1 Hz, so 1e6 s is accepted although its rate rounds to 0. In a WAV, 36 + 2N must
    // fit 32 bits too: N = 2147483629 gives 4294967294, one sample more gives 2^32. When both rate
    // and size are bad, the rate is reported. The .npy stores no rate, so any interval will do.
    const Case cases[] = {
        {"interval 0", "--wav", 0.0, 3, "no sample rate for a sample interval of 0 s"},
        {"interval 0", "--sigrok", 0.0, 3, "no sample rate for a sample interval of 0 s"},
        {"negative interval", "--wav", -0.001, 3, "no sample rate for a sample interval of -0.001 s"},
        {"negative interval", "--sigrok", -2.5e-7, 3, "no sample rate for a sample interval of -2.5e-07 s"},
        {"NaN", "--wav", nan, 3, "no sample rate for a sample interval of nan s"},
        {"infinity", "--sigrok", inf, 3, "no sample rate for a sample interval of inf s"},
        {"minus infinity", "--wav", -inf, 3, "no sample rate for a sample interval of -inf s"},
        {"above 2^32-1 Hz", "--wav", 1e-10, 3, "no sample rate for a sample interval of 1e-10 s"},
        {"above 2^32-1 Hz", "--sigrok", 2.3e-10, 3, "no sample rate for a sample interval of 2.3e-10 s"},
        {"no rate needed", "--npy", 0.0, 3, ""},
        {"no rate needed", "--npy", nan, 3, ""},
        {"a very slow rate is 1 Hz", "--wav", 1e6, 3, ""},
        {"WAV size 36 + 2N above 2^32-1", "--wav", 0.0002, 2147483630,
         "too many samples for a WAV file: 2147483630 (at most 2147483629)"},
        {"WAV size limit before the rate", "--wav", 0.0, 2147483630,
         "no sample rate for a sample interval of 0 s"},
    };
    for (const Case& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + " " + c.kind + (existing ? ", existing output" : ""));
            std::string output = "run." + exportExtensionOf(c.kind);
            TempDir dir;
            writeFileBytes(dir.file("run.wfm"), declaringFile(c.secondsPerPoint, c.declared));
            if (existing) {
                writeFileText(dir.file(output), "an earlier output\n");
                // Mode 0604 is one that a newly created file is unlikely to get, so the later
                // checks can tell a kept mode from a default one.
                ASSERT_EQ(0, chmod(dir.file(output).c_str(), 0604));
            }
            RunResult run = runProgram(dir.path(), {c.kind, "run.wfm"});
            EXPECT_EQ("", run.out);
            if (c.reason.empty()) {
                EXPECT_EQ(0, run.status) << run.err;
                EXPECT_EQ("Creating " + output + "\n", run.err);
                // An accepted run replaces the earlier output without leaving a second file, and
                // the new file takes over the old one's mode.
                EXPECT_EQ(sortedNames({"run.wfm", output}), listDir(dir.path()));
                if (existing) {
                    EXPECT_EQ(0604u, fileMode(dir.file(output)));
                }
                continue;
            }
            EXPECT_EQ(1, run.status);
            // The reason comes first and there is no "Creating" line at all, which shows that the
            // refusal happened before any output was started.
            EXPECT_EQ("veltrane: run.wfm: " + c.reason + "\nError Converting run.wfm\n", run.err);
            if (existing) {
                // The earlier output must keep its name, its text and its mode when the new
                // conversion is refused.
                EXPECT_EQ(sortedNames({"run.wfm", output}), listDir(dir.path()));
                EXPECT_EQ("an earlier output\n", readFileText(dir.file(output)));
                EXPECT_EQ(0604u, fileMode(dir.file(output)));
            } else {
                EXPECT_EQ(std::vector<std::string>{"run.wfm"}, listDir(dir.path()));
            }
        }
    }
}

// The largest WAV record is accepted: the conversion starts, and ends with
// the input, leaving nothing behind. The .sr and .npy have no such limit.
TEST(ExportRefusals, RecordsBeyondTheWavLimitStartInTheOtherKinds)
{
    struct Case {
        const char* kind;
        std::uint32_t declared;
        const char* output;
    };
    // 2147483629 is the largest count with 36 + 2N below 2^32, so the WAV is started; the other
    // kinds get counts above that, up to the largest 32-bit number.
    const Case cases[] = {
        {"--wav", 2147483629, "run.wav"},
        {"--sigrok", 2147483630, "run.sr"},
        {"--npy", 4294967295u, "run.npy"},
        {"--sigrok", 4294967295u, "run.sr"},
    };
    for (const Case& c : cases) {
        if (std::strcmp(c.kind, "--sigrok") == 0 && !sigrokBuilt)
            continue;
        SCOPED_TRACE(c.kind);
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), declaringFile(0.0002, c.declared));
        RunResult run = runProgram(dir.path(), {c.kind, "run.wfm"});
        EXPECT_EQ(1, run.status);
        // "Creating" without a reason line tells this outcome from a refusal: the conversion began
        // and then failed for want of samples.
        EXPECT_EQ(std::string("Creating ") + c.output + "\nError Converting run.wfm\n", run.err);
        EXPECT_EQ(std::vector<std::string>{"run.wfm"}, listDir(dir.path()));
    }
}

// ---------------------------------------------------------------- inputs that end early

struct CutInput {
    // Used in the traces, to tell apart the two ISF inputs that share one file name.
    const char* what;
    const char* name;
    Bytes file;
    // Must be in rising order, as the tests take the last entry for the largest, and each must be
    // shorter than the file.
    std::vector<std::size_t> cuts;  // prefix lengths: header, samples, trailer
};

// Builds one sound file for each layout and the lengths to cut it to. The cuts sit on and next to
// the borders between parts, where an off-by-one in the reader would show, with some in the middle
// of a part.
std::vector<CutInput> cutInputs()
{
    WfmSpec shortSpec;
    shortSpec.header = exampleHeader(40);
    // Eight words are handed over, but the header declares 40 samples, and the size checked below
    // has room for all 80 sample bytes. The cut positions therefore follow the header's count.
    Bytes shortFile = buildWfm(shortSpec, firstOf(shortWords, 8));
    WfmSpec extSpec;
    extSpec.extended = true;
    extSpec.header = exampleHeader(40);
    extSpec.header.acqLength = 41;
    extSpec.header.acqCharge = 5;
    Bytes extFile = buildWfm(extSpec, firstOf(byteSamples, 10));
    // The cuts for these two files are worked out by hand from the part sizes, so a change in the
    // builder has to fail here before it silently moves them. The short form's borders are 19,
    // 143, 175, 255 and 287; the extended form's are 19, 215, 220, 261 and 266.
    EXPECT_EQ(289u, shortFile.size());
    EXPECT_EQ(268u, extFile.size());
    Bytes isf8 = buildIsf(isfPreamble(40, false, false), firstOf(byteSamples, 10), false, false);
    Bytes isf16 = buildIsf(isfPreamble(41, true, true), firstOf(shortWords, 8), true, true);
    // The ISF samples end the file, so counting back 40 one-byte or 82 bytes of two-byte samples
    // gives the first sample's offset. Cuts below it fall in the preamble or the block header; p16
    // + 1 splits a sample in two.
    std::size_t p8 = isf8.size() - 40;
    std::size_t p16 = isf16.size() - 82;
    // Short form (289 bytes): 19 bytes of container, the 124-byte image, 32
    // charge bytes, 80 sample bytes, 32 charge bytes, the 2-byte checksum.
    // Extended form (268 bytes): 19, 196, 5, 41, 5 and 2 bytes.
    return {
        {"short form", "run.wfm", shortFile, {0, 1, 7, 18, 100, 142, 143, 160, 175, 176, 200, 254, 255, 270, 287, 288}},
        {"extended form", "run.wf1", extFile, {5, 19, 150, 214, 215, 217, 220, 221, 240, 260, 261, 263, 266, 267}},
        {"ISF 8-bit", "run.isf", isf8, {0, 10, p8 - 3, p8 - 1, p8, p8 + 1, p8 + 20, p8 + 39}},
        {"ISF 16-bit", "run.isf", isf16, {4, p16 - 2, p16, p16 + 1, p16 + 2, p16 + 41, p16 + 81}},
    };
}

// Runs every cut of every input in every kind, with and without an earlier output. A cut in the
// trailer, with all samples present, has to fail like one in the header.
TEST(ExportCutInputs, NothingLeftAndAnExistingOutputUntouched)
{
    for (const CutInput& in : cutInputs()) {
        // Confirms that even the longest cut really shortens the file; a whole file would convert
        // and make the expected failure meaningless.
        ASSERT_LT(in.cuts.back(), in.file.size()) << in.what;
        for (const char* kind : builtExportKinds()) {
            std::string stem = stemOf(in.name);
            std::string output = stem + exportExtensionOf(kind);
            for (std::size_t cut : in.cuts) {
                for (bool existing : {false, true}) {
                    SCOPED_TRACE(std::string(in.what) + " " + kind + " cut at " + std::to_string(cut) +
                                 (existing ? ", existing output" : ""));
                    TempDir dir;
                    writeFileBytes(dir.file(in.name), Bytes(in.file.begin(), in.file.begin() + cut));
                    // The spreadsheet run on the same cut file supplies the messages to expect,
                    // which differ with where the input ends.
                    RunResult sheet = runProgram(dir.path(), {"-l", in.name});
                    // The spreadsheet may leave a partial file, which would spoil the folder
                    // listing below. The result is ignored because a cut in the header leaves no
                    // file to remove.
                    unlink(dir.file(stem + "csv").c_str());
                    if (existing) {
                        writeFileText(dir.file(output), "an earlier output\n");
                        ASSERT_EQ(0, chmod(dir.file(output).c_str(), 0604));
                    }
                    RunResult run = runProgram(dir.path(), {kind, in.name});
                    EXPECT_EQ(1, run.status);
                    EXPECT_EQ(1, sheet.status);
                    std::string expected = sheet.err;
                    std::size_t at = expected.find(stem + "csv");
                    // When the cut comes before the output is announced, the messages do not name
                    // the spreadsheet, and they must then be identical as they stand.
                    if (at != std::string::npos)
                        expected.replace(at, stem.size() + 3, output);
                    EXPECT_EQ(expected, run.err);
                    // Checked on its own as well, since two runs that both failed silently would
                    // still agree with each other.
                    EXPECT_NE(std::string::npos, run.err.find("Error Converting " + std::string(in.name) + "\n"));
                    if (existing) {
                        EXPECT_EQ(sortedNames({in.name, output}), listDir(dir.path()));
                        // An earlier output survives with its text and mode even when the new
                        // conversion had begun, so the name may change hands only after the input
                        // has been read to its end.
                        EXPECT_EQ("an earlier output\n", readFileText(dir.file(output)));
                        EXPECT_EQ(0604u, fileMode(dir.file(output)));
                    } else {
                        EXPECT_EQ(std::vector<std::string>{in.name}, listDir(dir.path()));
                    }
                }
            }
        }
    }
}

// The kinds that the table says are written whole leave nothing of an input
// cut in its samples on the classic line; the others (the letters' forms)
// leave what they wrote before the cut.
TEST(ExportCutInputs, WrittenWholeAsTheTableOfKindsSays)
{
    struct Case {
        // The name under which the kind is looked up in the table of output kinds.
        const char* kind;
        std::vector<std::string> args;  // on the classic line; convert's for a kind it has not
        bool isfInput;
    };
    const Case cases[] = {
        {"csv", {"-l"}, false},      {"npy", {"--npy"}, false}, {"wav", {"--wav"}, false},
        {"sr", {"--sigrok"}, false}, {"svg", {"--svg"}, false}, {"json", {"--json"}, false},
        {"mat", {"--mat"}, false},   {"isf", {}, false},        {"wfm", {"-w"}, true},
        {"raw", {"-r"}, false},      {"ascii", {"-b-"}, false}, {"mathcad", {"-m"}, false},
        {"pwl", {"convert", "-t", "pwl"}, false},
    };
    // h5 has no classic option: h5_export_test cuts its inputs.
    ASSERT_EQ(outputKindRows().count - (h5Built ? 1 : 0), sizeof cases / sizeof cases[0]);
    const std::vector<CutInput> inputs = cutInputs();
    // The two positions depend on the order in cutInputs: entry 0 is the short form and entry 3
    // the 16-bit ISF file. Both are references into the vector, which therefore has to outlive the
    // loop.
    const CutInput& wfm = inputs[0];
    const CutInput& isf = inputs[3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const OutputKindRow* row = outputKindNamed(c.kind);
        // A name that the table does not know gives null here, which has to stop the test before
        // the row is read.
        ASSERT_NE(nullptr, row);
        if (row->kind == OutputKind::sigrok && !sigrokBuilt)
            continue;
        const CutInput& in = c.isfInput ? isf : wfm;
        TempDir dir;
        // In the samples: the short form's ninth cut, the ISF file's last.
        std::size_t cut = c.isfInput ? in.cuts.back() : in.cuts[8];
        // For the short form the cut is 175 = 19 + 124 + 32 bytes, so the input stops where the
        // first sample would begin. The ISF file is only one byte short of its end.
        writeFileBytes(dir.file(in.name), Bytes(in.file.begin(), in.file.begin() + cut));
        std::vector<std::string> args = c.args;
        args.push_back(in.name);
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status) << run.err;
        // One file in the folder is the input alone; two are the input and the partial output.
        // Which of them is right comes from the table's wholeFile flag, so the flag and the
        // writers are held to each other.
        EXPECT_EQ(row->wholeFile ? 1u : 2u, listDir(dir.path()).size()) << run.err;
    }
}

// Where the ZIP library was not found the program still builds, and
// refuses the kind before anything is announced or created.
TEST(ExportRefusals, SigrokWithoutTheZipLibrary)
{
    // The counterpart of the skips elsewhere: this test runs only in builds without the sigrok
    // writer, where the .sr checks are left out.
    if (sigrokBuilt)
        GTEST_SKIP() << "this build writes sigrok session files";
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(3);
    writeFileBytes(dir.file("run.wfm"), buildWfm(spec, {1, 2, 3}));
    RunResult run = runProgram(dir.path(), {"--sigrok", "run.wfm"});
    EXPECT_EQ(1, run.status);
    // The reason and the error line are the whole output. With no "Creating" line, nothing was
    // announced, and the input must be the only file in the folder.
    EXPECT_EQ("veltrane: run.wfm: this build has no writer for .sr files\nError Converting run.wfm\n", run.err);
    EXPECT_EQ(std::vector<std::string>{"run.wfm"}, listDir(dir.path()));
}

}  // namespace
