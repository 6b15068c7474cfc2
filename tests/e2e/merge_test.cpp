// SPDX-License-Identifier: Apache-2.0
// `veltrane convert --merge` through the built program: two to four inputs
// as the channels of one csv, npy, wav or json file, read back by the
// programs that read those files (NumPy, Python's wave module and sox, jq
// and Python's json module) and held against what the single-record kinds
// and -l write for each input; inputs whose time bases differ, channels of
// one source, an existing output, a cut input, one file given twice, and
// the command line's refusals.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/export_kinds.h"
#include "support/harness.h"

#include "writers/output_kinds.h"

namespace fs = std::filesystem;

namespace {

// Python, sox, jq and sh are named by absolute path, so the tests need them installed at these
// places; the folder each command runs in is the test's own.
constexpr const char* python = "/usr/bin/python3";

// One input of a merged record: its file name and bytes, and its samples'
// own values v.
struct Channel {
    // Used both as the path written in the test's folder and as the argument on the command line,
    // so it may hold a folder, as in d1/run.wfm, which must then exist.
    std::string name;
    Bytes file;
    // Signed 16-bit sample values before gain and offset are applied. The wav test builds its
    // expected frames from them, so they must match what file holds, point for point.
    std::vector<std::int16_t> values;
};

// A short-form file of the source with samples that differ from channel to
// channel (seed), its volts scaled by gain and moved by offset.
Channel shortChannel(const std::string& name, std::int16_t source, int seed, double gain = 0.1, double offset = 0,
                     std::uint32_t points = 8, std::int16_t trigPos = 50, double secondsPerPoint = 2e-4)
{
    // Gain and offset go into the header alone; values stays the same whatever they are. points,
    // trigPos and secondsPerPoint make up the time base, which is what
    // TimeBasesThatDifferWriteNothing varies one at a time.
    WfmSpec spec;
    spec.header = exampleHeader(points);
    spec.header.sourceWfm = source;
    spec.header.vertGain = gain;
    spec.header.vertOffset = offset;
    spec.header.trigPos = trigPos;
    spec.header.horzScalePerPoint = secondsPerPoint;
    std::vector<std::uint16_t> words;
    Channel c{name, {}, {}};
    for (std::uint32_t k = 0; k < points; ++k) {
        // The sum wraps at 16 bits. With seed 1 the first word is 0x9111, read as -28399, the
        // seventh 0xF777, read as -2185, and the eighth 0x8000 + 0x8888 wraps to 0x0888, or 2184,
        // so one channel holds both signs.
        auto w = static_cast<std::uint16_t>(0x8000 + 0x1111 * (k + 1) * static_cast<std::uint32_t>(seed));
        words.push_back(w);
        c.values.push_back(static_cast<std::int16_t>(w));
    }
    c.file = buildWfm(spec, words);
    return c;
}

// An extended-form file of 8 points on the short form's time base.
Channel extendedChannel(const std::string& name)
{
    WfmSpec spec;
    spec.extended = true;
    spec.header = exampleHeader(8);
    // Eight points with the trigger at one half have to give the same time base as shortChannel's
    // 8 points at trigPos 50, since a merge accepts only inputs whose time bases are equal.
    spec.header.acqLength = 8;
    spec.header.acqTrigPos = 0.5;
    spec.header.acqCharge = 6;
    spec.header.sourceWfm = 108;
    // One-byte samples that take in both ends of the range and both sides of zero.
    const std::vector<std::uint16_t> bytes = {0x80, 0x7F, 0x00, 0xFF, 0x01, 0x9C, 0x64, 0x12};
    Channel c{name, buildWfm(spec, bytes), {}};
    // A one-byte sample counts as the high byte of a 16-bit value: 0x80 becomes 0x8000, or -32768,
    // 0x7F becomes 32512 and 0xFF becomes -256. The wav test expects these widened values.
    for (std::uint16_t b : bytes)
        c.values.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(b << 8)));
    return c;
}

// An ISF file of 8 two-byte points on the short form's time base.
Channel isfChannel(const std::string& name)
{
    // The words cover the largest and smallest signed values, -1 (0xFFFF) and zero; 0xC350 reads
    // back as -15536.
    const std::vector<std::uint16_t> words = {0x7FFF, 0x8000, 0x0001, 0xFFFF, 0x1234, 0x4321, 0xC350, 0x0000};
    Channel c{name, buildIsf(isfPreamble(8, true, true), words, true, true), {}};
    for (std::uint16_t w : words)
        c.values.push_back(static_cast<std::int16_t>(w));
    return c;
}

void writeChannels(const TempDir& dir, const std::vector<Channel>& channels)
{
    for (const Channel& c : channels)
        writeFileBytes(dir.file(c.name), c.file);
}

// Runs in the test's folder with the inputs named relative to it. Options come before the names,
// and the order of channels is the order of the inputs on the line, which is also the order of
// channels the tests expect in the output.
RunResult merge(const TempDir& dir, const std::vector<Channel>& channels, std::vector<std::string> options)
{
    std::vector<std::string> args = {"convert", "--merge"};
    args.insert(args.end(), options.begin(), options.end());
    for (const Channel& c : channels)
        args.push_back(c.name);
    return runProgram(dir.path(), args);
}

// Splits only at CR LF, so a lone LF stays inside its line and shows up in a comparison. Text
// without a final CR LF gets a mark on its last piece: "a\r\nb" gives "a" and "b<no CR LF>". Empty
// text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// What a single-input line writes for c (convert's own kinds, or the
// classic letters), in a folder of its own.
std::string singleOutput(const Channel& c, const std::vector<std::string>& args, const std::string& output)
{
    // A separate folder keeps this output from meeting the merged one or a file of the same name,
    // which the program would skip rather than write.
    TempDir dir;
    writeFileBytes(dir.file(c.name), c.file);
    std::vector<std::string> line = args;
    line.push_back(c.name);
    RunResult run = runProgram(dir.path(), line);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one. After a failed run the caller gets whatever was written, or
    // empty text.
    EXPECT_EQ(0, run.status) << run.err;
    return fileExists(dir.file(output)) ? readFileText(dir.file(output)) : std::string();
}

// The -l lines of the channel.
std::vector<std::string> spreadsheetLines(const Channel& c)
{
    // The single-input run names its output after the input with the extension replaced: b.wf1
    // gives b.csv.
    std::string stem = c.name.substr(0, c.name.rfind('.'));
    return linesOf(singleOutput(c, {"-l"}, stem + ".csv"));
}

// The cases of two to four channels, with their channels' names.
struct Merged {
    std::string what;
    std::vector<Channel> channels;
    std::vector<std::string> names;
};

// The expected names show the rule: a source that occurs once stands alone, and a source that
// several inputs share gets the file's stem in brackets. In the last case three of the four inputs
// are Ch1, so each of those carries its stem while Ref3 does not. All the inputs have 8 points and
// one time base.
std::vector<Merged> mergedCases()
{
    return {
        {"two sources",
         {shortChannel("a.wfm", 107, 1), shortChannel("b.wfm", 108, 3, 0.5, 0.25)},
         {"Ch1", "Ch2"}},
        {"three kinds of file",
         {shortChannel("a.wfm", 111, 5, 2.0, -1), extendedChannel("b.wf1"), isfChannel("c.isf")},
         {"Math1", "Ch2", "Ch1"}},
        {"four, two of one source",
         {shortChannel("run1.wfm", 107, 1), shortChannel("run2.wfm", 107, 2, 0.02), shortChannel("m.wfm", 116, 7),
          isfChannel("i.isf")},
         {"Ch1 (run1)", "Ch1 (run2)", "Ref3", "Ch1 (i)"}},
    };
}

TEST(Merge, CsvIsTheSpreadsheetLinesOfEachInputSideBySide)
{
    for (const Merged& m : mergedCases()) {
        SCOPED_TRACE(m.what);
        TempDir dir;
        writeChannels(dir, m.channels);
        RunResult run = merge(dir, m.channels, {"-o", "out.csv"});
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ("", run.err);
        std::vector<std::string> lines = linesOf(readFileText(dir.file("out.csv")));
        std::string header = "Time (s)";
        for (const std::string& name : m.names)
            header += "," + name + " (Volts)";
        // Stops here on an empty file, since lines[0] would otherwise be read out of range.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(header, lines[0]);
        std::vector<std::vector<std::string>> single;
        for (const Channel& c : m.channels)
            single.push_back(spreadsheetLines(c));
        // The merged file has one line more than a -l file, its header. The check also bounds
        // lines[i + 1] in the loop below.
        ASSERT_EQ(single[0].size() + 1, lines.size());
        for (std::size_t i = 0; i < single[0].size(); ++i) {
            std::string expected = single[0][i];
            for (std::size_t k = 1; k < single.size(); ++k)
                expected += single[k][i].substr(single[k][i].find(','));
            EXPECT_EQ(expected, lines[i + 1]) << "line " << i + 1;
        }
        // Without its header line, and to standard output the same bytes.
        RunResult bare = merge(dir, m.channels, {"-t", "csv", "--no-header", "-o", "-"});
        EXPECT_EQ(0, bare.status) << bare.err;
        std::string whole = readFileText(dir.file("out.csv"));
        // The bytes after the first CR LF are the file without its header line, which must equal
        // the --no-header output exactly.
        EXPECT_EQ(whole.substr(whole.find("\r\n") + 2), bare.out);
    }
}

TEST(Merge, NpyHoldsTheTimeThenEachInputsVoltsAsTheirOwnExportsDo)
{
    for (const Merged& m : mergedCases()) {
        SCOPED_TRACE(m.what);
        TempDir dir;
        writeChannels(dir, m.channels);
        RunResult run = merge(dir, m.channels, {"-o", "out.npy"});
        ASSERT_EQ(0, run.status) << run.err;
        // Column 0 of the merged array is the time, compared with the first input's own; column k
        // + 1 holds the volts of input k. array_equal has no tolerance, so the doubles must be
        // equal.
        std::string script = "import numpy, sys\n"
                             "m = numpy.load('out.npy')\n"
                             "print(m.shape, m.dtype)\n"
                             "for k, name in enumerate(sys.argv[1:]):\n"
                             "    one = numpy.load(name)\n"
                             "    if k == 0: print(numpy.array_equal(m[:, 0], one[:, 0]))\n"
                             "    print(numpy.array_equal(m[:, k + 1], one[:, 1]))\n";
        std::vector<std::string> args = {"-c", script};
        // Two inputs give "(8, 3) float64": 8 points, and a time column beside the two of volts.
        // The True after it is the time comparison, printed once for the first input.
        std::string expected = "(" + std::to_string(8) + ", " + std::to_string(m.channels.size() + 1) +
                               ") float64\nTrue\n";
        for (const Channel& c : m.channels) {
            std::string stem = c.name.substr(0, c.name.rfind('.'));
            // The single exports go next to out.npy, under the input's stem, where the script
            // loads them. The stems within one case differ, so none of them meets another's file.
            ASSERT_EQ(0, runProgram(dir.path(), {"convert", "-t", "npy", c.name}).status);
            args.push_back(stem + ".npy");
            expected += "True\n";
        }
        RunResult read = runCommand(dir.path(), python, args);
        EXPECT_EQ(0, read.status) << read.err;
        EXPECT_EQ(expected, read.out);
    }
}

TEST(Merge, WavIsPlainPcmWithOneChannelPerInputInterleaved)
{
    for (const Merged& m : mergedCases()) {
        SCOPED_TRACE(m.what);
        TempDir dir;
        writeChannels(dir, m.channels);
        RunResult run = merge(dir, m.channels, {"-o", "out.wav"});
        ASSERT_EQ(0, run.status) << run.err;
        Bytes wav = readFileBytes(dir.file("out.wav"));
        // 44 bytes is the size of a plain PCM header with its data chunk header, and it makes the
        // reads at 20 and 21 below valid.
        ASSERT_GE(wav.size(), 44u);
        // The tag is stored low byte first. 1 is plain PCM; the extensible form would have another
        // tag here even if the readers below took the file.
        EXPECT_EQ(1, wav[20] | wav[21] << 8) << "the format tag";
        std::string frames;
        // Points outside, channels inside: a frame holds one sample of every input at the same
        // point, in the order of the inputs.
        for (std::size_t i = 0; i < 8; ++i)
            for (const Channel& c : m.channels) {
                // Made unsigned first, so that the shift below gives the plain high byte. For
                // -28399 (0x9111) the bytes written are 0x11, then 0x91.
                auto v = static_cast<std::uint16_t>(c.values[i]);
                frames += static_cast<char>(v & 0xFF);
                frames += static_cast<char>(v >> 8);
            }
        const std::string channels = std::to_string(m.channels.size());
        RunResult wave = runCommand(dir.path(), python,
                                    {"-c", "import wave, sys\n"
                                           "w = wave.open('out.wav')\n"
                                           "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
                                           "w.getnframes(), w.getcomptype())\n"
                                           "sys.stdout.write(w.readframes(w.getnframes()).hex())\n"});
        EXPECT_EQ(0, wave.status) << wave.err;
        std::string hex;
        // The bytes are taken as unsigned char; a negative char would give an index outside
        // digits.
        for (unsigned char b : frames) {
            const char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        // For two inputs the line reads "2 2 5000 8 NONE": channels, bytes per sample, frames per
        // second, frames and no compression. 5000 is 1 / 2e-4, from the seconds per point.
        EXPECT_EQ(channels + " 2 5000 8 NONE\n" + hex, wave.out);
        RunResult soxChannels = runCommand(dir.path(), "/usr/bin/sox", {"--i", "-c", "out.wav"});
        EXPECT_EQ(channels + "\n", soxChannels.out) << soxChannels.err;
        // Raw output has no header, so what sox decoded can be held against the expected frames
        // directly, as a second reader besides Python's.
        RunResult soxRaw = runCommand(dir.path(), "/usr/bin/sox", {"out.wav", "-t", "raw", "-"});
        EXPECT_EQ(0, soxRaw.status) << soxRaw.err;
        EXPECT_EQ(asText(textBytes(frames)), asText(textBytes(soxRaw.out)));
    }
}

TEST(Merge, JsonHoldsTheTimeBaseOnceAndEachInputsOwnObject)
{
    for (const Merged& m : mergedCases()) {
        SCOPED_TRACE(m.what);
        TempDir dir;
        writeChannels(dir, m.channels);
        RunResult run = merge(dir, m.channels, {"-o", "out.json"});
        ASSERT_EQ(0, run.status) << run.err;
        std::string names;
        for (const std::string& name : m.names)
            names += name + "\n";
        RunResult jq = runCommand(dir.path(), "/usr/bin/jq", {"-r", ".channels[].name", "out.json"});
        EXPECT_EQ(0, jq.status) << jq.err;
        EXPECT_EQ(names, jq.out);
        RunResult points = runCommand(dir.path(), "/usr/bin/jq", {"-c", "[.points, (.channels | length)]", "out.json"});
        EXPECT_EQ("[8," + std::to_string(m.channels.size()) + "]\n", points.out) << points.err;
        // Each channel is its input's own object with its name put first;
        // the time base is the first input's.
        std::string script = "import json, sys\n"
                             "m = json.load(open('out.json'))\n"
                             "for k, name in enumerate(sys.argv[1:]):\n"
                             "    one = json.load(open(name))\n"
                             "    c = m['channels'][k]\n"
                             "    print(list(c)[0], c.pop('name') is not None, c == one)\n"
                             "    if k == 0: print(all(m[key] == one[key] for key in "
                             "('points', 'secondsPerPoint', 'firstPointTime', 'lastPointTime')))\n";
        std::vector<std::string> args = {"-c", script};
        std::string expected;
        for (const Channel& c : m.channels) {
            std::string stem = c.name.substr(0, c.name.rfind('.'));
            ASSERT_EQ(0, runProgram(dir.path(), {"convert", "-t", "json", c.name}).status);
            args.push_back(stem + ".json");
            // args holds "-c", the script and then the file names, so a size of 3 means the first
            // input, for which the script prints one more line about the time base.
            expected += args.size() == 3 ? "name True True\nTrue\n" : "name True True\n";
        }
        RunResult read = runCommand(dir.path(), python, args);
        EXPECT_EQ(0, read.status) << read.err;
        EXPECT_EQ(expected, read.out);
    }
}

TEST(Merge, TimeBasesThatDifferWriteNothing)
{
    struct Case {
        Channel later;
        std::string message;
    };
    const Channel first = shortChannel("a.wfm", 107, 1);
    // Only the first difference is reported, in the order points, seconds per point, first time.
    // With 12 points the first time would be -1.2e-03 instead of -8e-04 as well, yet the message
    // names the points alone. The first time follows from the trigger: 8 points * 50% * 2e-4 s =
    // 8e-04 s before it, and 4e-04 s at 25%.
    std::vector<Case> cases = {
        {shortChannel("b.wfm", 108, 2, 0.1, 0, 12), "veltrane: b.wfm: the points differ: 8 in a.wfm, 12 in b.wfm\n"},
        {shortChannel("b.wfm", 108, 2, 0.1, 0, 8, 50, 4e-4),
         "veltrane: b.wfm: the seconds per point differ: 2e-04 in a.wfm, 4e-04 in b.wfm\n"},
        {shortChannel("b.wfm", 108, 2, 0.1, 0, 8, 25),
         "veltrane: b.wfm: the first times differ: -8e-04 in a.wfm, -4e-04 in b.wfm\n"},
        // Compared to the last bit of their doubles.
        {shortChannel("b.wfm", 108, 2, 0.1, 0, 8, 50, std::nextafter(2e-4, 1.0)),
         "veltrane: b.wfm: the seconds per point differ: 2e-04 in a.wfm, 0.00020000000000000004 in b.wfm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const char* kind : {"csv", "npy", "wav", "json"}) {
            TempDir dir;
            // The mismatch is found wherever the later input stands.
            std::vector<Channel> channels = {first, shortChannel("z.wfm", 109, 4), c.later};
            writeChannels(dir, channels);
            RunResult run = merge(dir, channels, {"-t", kind, "-o", "out"});
            EXPECT_EQ(1, run.status);
            EXPECT_EQ(c.message, run.err);
            // The listing holds the three inputs and nothing else, so neither the output nor a
            // temporary file beside it may remain.
            EXPECT_EQ(sortedNames({"a.wfm", "b.wfm", "z.wfm"}), listDir(dir.path())) << kind;
        }
    }
}

TEST(Merge, InputsOfOneSourceAreNamedByTheirFiles)
{
    TempDir dir;
    makeDirectory(dir.file("d1"));
    makeDirectory(dir.file("d2"));
    // Three inputs share both the source and the stem "run", since neither the folder nor the
    // extension's case is part of the stem. The second and third get 2 and 3 in input order. The
    // file system must keep run.wfm and run.WFM apart, as otherwise they would be one file given
    // twice.
    std::vector<Channel> channels = {shortChannel("d1/run.wfm", 107, 1), shortChannel("d2/run.wfm", 107, 2),
                                     shortChannel("other.wfm", 107, 3), shortChannel("math.wfm", 111, 4),
                                     shortChannel("d1/run.WFM", 107, 5)};
    writeChannels(dir, channels);
    RunResult run = merge(dir, channels, {"-o", "out.csv"});
    ASSERT_EQ(0, run.status) << run.err;
    std::vector<std::string> lines = linesOf(readFileText(dir.file("out.csv")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Time (s),Ch1 (run) (Volts),Ch1 (run) 2 (Volts),Ch1 (other) (Volts),Math1 (Volts),"
              "Ch1 (run) 3 (Volts)",
              lines[0]);
}

TEST(Merge, AnExistingOutputIsSkippedUnlessForced)
{
    TempDir dir;
    std::vector<Channel> channels = {shortChannel("a.wfm", 107, 1), shortChannel("b.wfm", 108, 2)};
    writeChannels(dir, channels);
    // Content that no csv output could have, so that a rewrite would show.
    writeFileText(dir.file("out.csv"), "kept");
    RunResult run = merge(dir, channels, {"-v", "-o", "out.csv"});
    // Skipping is not a failure: the status stays 0 and the message says why nothing was written.
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("veltrane: out.csv: exists; skipped\n", run.err);
    EXPECT_EQ("kept", readFileText(dir.file("out.csv")));
    RunResult forced = merge(dir, channels, {"-v", "-f", "-o", "out.csv"});
    EXPECT_EQ(0, forced.status);
    EXPECT_EQ("a.wfm, b.wfm -> out.csv\n", forced.err);
    // A position of 0 means the file begins with this line. The CR LF in the text shows that the
    // header ends after the second channel.
    EXPECT_EQ(0u, readFileText(dir.file("out.csv")).find("Time (s),Ch1 (Volts),Ch2 (Volts)\r\n"));
}

TEST(Merge, ACutInputLeavesNothing)
{
    const Channel whole = shortChannel("b.wfm", 108, 2);
    // The cuts go from a single missing byte down to 40 bytes left. The cut input stands second,
    // so the refusal has to hold after a good first input as well.
    for (std::size_t keep : {whole.file.size() - 1, whole.file.size() - 8, std::size_t{40}}) {
        for (const char* kind : {"csv", "npy", "wav", "json"}) {
            SCOPED_TRACE(std::string(kind) + " of " + std::to_string(keep) + " bytes");
            TempDir dir;
            Channel cut = whole;
            cut.file.resize(keep);
            std::vector<Channel> channels = {shortChannel("a.wfm", 107, 1), cut};
            writeChannels(dir, channels);
            RunResult run = merge(dir, channels, {"-t", kind, "-o", "out"});
            EXPECT_EQ(1, run.status);
            // Only the beginning is fixed: the message must name the cut input, while the reason
            // after it may differ with the place of the cut.
            EXPECT_EQ(0u, run.err.find("veltrane: b.wfm: ")) << run.err;
            EXPECT_EQ(sortedNames({"a.wfm", "b.wfm"}), listDir(dir.path()));
        }
    }
}

TEST(Merge, ABadChecksumIsWarnedForItsInput)
{
    TempDir dir;
    Channel bad = shortChannel("b.wfm", 108, 2);
    WfmSpec spec;
    spec.header = exampleHeader(8);
    spec.header.sourceWfm = 108;
    // The file is built again from the same samples, with only its checksum made wrong, so the
    // warning has one cause. Unlike a cut, this does not stop the merge.
    spec.corruptChecksum = true;
    std::vector<std::uint16_t> words;
    for (std::int16_t v : bad.values)
        words.push_back(static_cast<std::uint16_t>(v));
    bad.file = buildWfm(spec, words);
    std::vector<Channel> channels = {shortChannel("a.wfm", 107, 1), bad};
    writeChannels(dir, channels);
    RunResult run = merge(dir, channels, {"-o", "out.json"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("veltrane: b.wfm: warning: bad checksum; data may be invalid\n", run.err);
    RunResult match = runCommand(dir.path(), "/usr/bin/jq", {"-c", "[.channels[].checksum.match]", "out.json"});
    // The mark belongs to the channel with the bad checksum; the first input's match stays true.
    EXPECT_EQ("[true,false]\n", match.out) << match.err;
    // -f is needed because out.json is there from the first run; without it this run would skip
    // the output and show nothing of what -q does to the warning.
    RunResult quiet = merge(dir, channels, {"-q", "-f", "-o", "out.json"});
    EXPECT_EQ(0, quiet.status);
    EXPECT_EQ("", quiet.err);
}

// Standard input, a pipe and a FIFO named on the line are channels as the
// files they carry are; standard input twice is two channels of its bytes.
TEST(Merge, StandardInputAndPipesAreChannels)
{
    const std::vector<Channel> channels = {shortChannel("a.wfm", 107, 1), shortChannel("b.wfm", 108, 3, 0.5, 0.25)};
    const std::string program = targetCommandText(VELTRANE_BINARY);
    std::string both;
    std::string twice;
    {
        TempDir dir;
        writeChannels(dir, channels);
        RunResult run = merge(dir, channels, {"-t", "csv", "-o", "-"});
        ASSERT_EQ(0, run.status) << run.err;
        both = run.out;
        // The same bytes in two files, as standard input twice gives them.
        makeDirectory(dir.file("copy"));
        Channel copy = channels[0];
        // The copy lies in a subfolder so that its stem stays "a" while it is a second file on
        // disk; naming a.wfm itself twice would be refused.
        copy.name = "copy/a.wfm";
        writeChannels(dir, {copy});
        run = merge(dir, {channels[0], copy}, {"-t", "csv", "-o", "-"});
        ASSERT_EQ(0, run.status) << run.err;
        twice = run.out;
        // Both channels have one source, so their stems are in the header, and standard input's
        // stem is "-". "Ch1 (a)" and "Ch1 (a) 2" become "Ch1 (-)" and "Ch1 (-) 2". The loop ends
        // because the new text does not contain the old one.
        for (std::size_t at; (at = twice.find("(a)")) != std::string::npos;)
            twice.replace(at, 3, "(-)");
    }
    struct Case {
        std::string script;
        std::string expected;
    };
    // The first two can be held against the plain run because Ch1 and Ch2 differ, so no file name
    // gets into the header. The FIFO's writer runs in the background, as opening a FIFO to write
    // waits until the program opens it to read. In the last, both channels need all the bytes of
    // the one stream.
    const Case cases[] = {
        {"cat b.wfm | " + program + " convert --merge -t csv -o - a.wfm /dev/stdin", both},
        {"mkfifo p.wfm && { cat b.wfm > p.wfm & } && exec " + program + " convert --merge -t csv -o - a.wfm p.wfm",
         both},
        {program + " convert --merge -t csv -o - - - < a.wfm", twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        writeChannels(dir, channels);
        RunResult run = runCommand(dir.path(), "/bin/sh", {"-c", c.script});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(c.expected, run.out);
    }
}

// One file on disk given twice, by any names that reach it, is refused
// before anything is read or written: the name given the second time.
TEST(Merge, OneFileGivenTwiceIsRefused)
{
    struct Case {
        std::vector<std::string> args;  // after "convert --merge -o out.csv"
        std::string name;
    };
    // The repeat is found by the file and not by its spelling: another path, a hard link, a
    // symbolic link and a file that -r already found in a folder all count. The message gives the
    // later name as it was typed.
    const Case cases[] = {
        {{"a.wfm", "b.wfm", "a.wfm"}, "a.wfm"},
        {{"a.wfm", "./a.wfm"}, "./a.wfm"},
        {{"a.wfm", "hard.wfm"}, "hard.wfm"},
        {{"soft.wfm", "b.wfm", "a.wfm"}, "a.wfm"},
        {{"-r", "folder", "b.wfm", "folder/c.wfm"}, "folder/c.wfm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeChannels(dir, {shortChannel("a.wfm", 107, 1), shortChannel("b.wfm", 108, 2)});
        makeDirectory(dir.file("folder"));
        writeFileBytes(dir.file("folder/c.wfm"), shortChannel("c.wfm", 109, 3).file);
        fs::create_hard_link(dir.file("a.wfm"), dir.file("hard.wfm"));
        fs::create_symlink("a.wfm", dir.file("soft.wfm"));
        const std::vector<std::string> before = listDir(dir.path());
        std::vector<std::string> args = {"convert", "--merge", "-o", "out.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = runProgram(dir.path(), args);
        // 2 is the status of a usage error, as in the command line's refusals below; a failure in
        // reading or writing an input gives 1.
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("veltrane: " + c.name + ": given twice\n", run.err);
        EXPECT_EQ(before, listDir(dir.path()));
    }
}

// What the table of kinds says of each kind is what the program does with
// it: --merge writes the kinds that take several channels and refuses the
// others as a usage error, and a kind that needs an output that can seek
// is refused on a pipe, one record or merged, where every other kind is
// written to it.
TEST(Merge, EveryKindOfTheTableAsItsRowSays)
{
    const std::vector<Channel> wfms = {shortChannel("a.wfm", 107, 1), shortChannel("b.wfm", 108, 3)};
    const std::vector<Channel> isfs = {isfChannel("a.isf"), isfChannel("b.isf")};
    const std::string program = targetCommandText(VELTRANE_BINARY);
    // Goes over the program's own table, so a row added there is tested here without a change.
    for (const OutputKindRow& row : outputKindRows()) {
        SCOPED_TRACE(row.name);
        if (row.kind == OutputKind::sigrok && !VELTRANE_SIGROK_BUILT)
            continue;
        // A kind that takes ISF but not WFM input gets the ISF pair, so that a refusal comes from
        // the merge or the pipe and not from the input's form.
        const std::vector<Channel>& channels = row.isfInput && !row.wfmInput ? isfs : wfms;
        const std::string a = channels[0].name;
        const std::string b = channels[1].name;
        // The program's output into a pipe, its exit status into a file.
        struct Run {
            std::string options;
            int status;
        };
        // The order of the conditions matters: a kind that takes no several channels is a usage
        // error (2) even if it also needs a seekable output, which by itself gives 1.
        const Run runs[] = {
            {"-t " + std::string(row.name) + " -o - " + a, row.seekableOutput ? 1 : 0},
            {"--merge -t " + std::string(row.name) + " -o - " + a + " " + b,
             !row.severalChannels ? 2 : row.seekableOutput ? 1 : 0},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.options);
            TempDir dir;
            writeChannels(dir, channels);
            // A pipeline's status is that of its last command, here wc, so the program's own
            // status is saved in a file. wc gives the number of bytes that came through the pipe.
            RunResult piped = runCommand(
                dir.path(), "/bin/sh",
                {"-c", "{ " + program + " convert " + run.options + "; echo $? > status; } | wc -c"});
            ASSERT_EQ(0, piped.status) << piped.err;
            EXPECT_EQ(std::to_string(run.status) + "\n", readFileText(dir.file("status"))) << piped.err;
            // Holds both ways: a run that succeeds must write something, and a refused one must
            // not put a single byte into the pipe.
            EXPECT_EQ(run.status == 0, piped.out != "0\n") << piped.out;
        }
    }
}

TEST(Merge, RefusalsOfTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string tryHelp = "Try 'veltrane convert --help'.\n";
    // "." with -r finds a.wfm, b.wfm and folder/c.wfm and succeeds: c.wfm has the bytes of a.wfm
    // but is a file of its own, so it is not one given twice. The folder alone holds one file, and
    // the count "the line has 1" appears only with -r, when the folder has been searched.
    std::vector<Case> cases = {
        {{"-t", "csv", "a.wfm", "b.wfm"}, 2, "veltrane convert: '--merge' writes one file: give -o FILE or -o -\n" + tryHelp},
        {{"-o", "d/", "a.wfm", "b.wfm"}, 2,
         "veltrane convert: '--merge' writes one file, not the folder 'd/': give -o FILE or -o -\n" + tryHelp},
        {{"-o", "out.csv", "a.wfm"}, 2, "veltrane convert: '--merge' needs two inputs or more\n" + tryHelp},
        {{"-o", "out.isf", "a.wfm", "b.wfm"}, 2,
         "veltrane convert: '--merge' does not write isf files; it writes csv, npy, wav, sr, svg, json" +
             std::string(h5Built ? ", mat or h5" : " or mat") + "\n" + tryHelp},
        {{"-o", "out", "a.wfm", "b.wfm"}, 2, "veltrane convert: no output kind for 'out': give --to KIND\n" + tryHelp},
        {{"-t", "csv", "-o", "a.wfm", "a.wfm", "b.wfm"}, 1, "veltrane: a.wfm: is the input a.wfm; not written\n"},
        {{"-o", "out.csv", "a.wfm", "missing.wfm"}, 1, "veltrane: missing.wfm: No such file or directory\n"},
        {{"-r", "-o", "out.csv", "."}, 0, ""},
        {{"-o", "out.csv", "folder"}, 2, "veltrane convert: '--merge' needs two inputs or more\n" + tryHelp},
        {{"-r", "-o", "out.csv", "folder"}, 2,
         "veltrane convert: '--merge' needs two inputs or more; the line has 1\n" + tryHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        const Bytes a = shortChannel("a.wfm", 107, 1).file;
        writeFileBytes(dir.file("a.wfm"), a);
        writeFileBytes(dir.file("b.wfm"), shortChannel("b.wfm", 108, 2).file);
        makeDirectory(dir.file("folder"));
        writeFileBytes(dir.file("folder/c.wfm"), a);
        std::vector<std::string> args = {"convert", "--merge"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.err, run.err);
        // Checked after every case, above all the one whose -o names an input: a.wfm must still
        // hold its bytes.
        EXPECT_EQ(asText(a), asText(readFileBytes(dir.file("a.wfm"))));
    }
}

}  // namespace
