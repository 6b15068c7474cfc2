// SPDX-License-Identifier: Apache-2.0
// The library as a program that links it sees it: <veltrane/veltrane.h> and
// veltrane::veltrane. What it reads and writes is compared with what the
// built program writes for the same input; the inputs come from the
// project's generator (wfmgen) and the file builders.
#include <veltrane/veltrane.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include "support/export_kinds.h"
#include "support/harness.h"

namespace {

// An input from wfmgen and the sample values it holds.
struct Input {
    const char* file;   // its name
    const char* wfmgenKind;
    std::uint32_t points;
    bool binary;        // a binary waveform file (short or extended form)
    bool byteSamples;   // one byte per sample
    const char* kind;   // --json "kind"
};

// The tests pick rows by index: 0 is the 16-bit binary file, 1 the extended 8-bit one, 2 the
// 16-bit ISF file and 3 the 8-bit one. Reordering the table changes what they test.
const Input inputs[] = {
    {"run1.wfm", "short", 300, true, false, "short form"},
    {"burst.wf1", "extended", 200, true, true, "extended form"},
    {"cap16.isf", "isf16", 250, false, false, "ISF"},
    {"cap8.isf", "isf8", 120, false, true, "ISF"},
};

// Makes the input in dir; returns its path.
std::string makeInput(const TempDir& dir, const Input& in)
{
    std::string path = dir.file(in.file);
    RunResult r = runCommand(dir.path(), WFMGEN_BINARY,
                             {in.wfmgenKind, std::to_string(in.points), path, "--lsb"});
    // A fatal assertion needs a void function, so a failed generator run is recorded here and the
    // path is still returned; the caller then fails on the missing or incomplete file.
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

std::int16_t expectedCode(const Input& in, std::uint32_t k)
{
    // The expected value is computed from the sample's index and the record's length, not read
    // from the file, so the reader is checked against an independent source.
    std::uint16_t w = sineWord(k, in.points);
    // An 8-bit sample stands in the high byte of the 16-bit value: 0x12B4 is expected as 0x1200,
    // and 0xFFB4 as 0xFF00, which is -256 once signed.
    if (in.byteSamples)
        w = static_cast<std::uint16_t>(w & 0xFF00u);
    return static_cast<std::int16_t>(w);
}

// The doubles of a .npy file of (time, volts) rows.
void npyColumns(const Bytes& npy, std::vector<double>& time, std::vector<double>& volts)
{
    ASSERT_GT(npy.size(), 10u);
    // The rows start after ten fixed bytes and the header text, whose length is in bytes 8 and 9,
    // low byte first: 0x76 0x00 is 118, so the rows begin at 128.
    std::size_t start = 10 + (npy[8] | (npy[9] << 8));
    // Stops before an incomplete last row. Lost rows show up when the caller compares the vectors,
    // since their lengths then differ.
    for (std::size_t at = start; at + 16 <= npy.size(); at += 16) {
        double row[2];
        // Copies rather than casts, as a position within the byte buffer need not be aligned for a
        // double.
        std::memcpy(row, &npy[at], 16);  // little-endian host
        time.push_back(row[0]);
        volts.push_back(row[1]);
    }
}

// The text after "NAME": in a JSON object, to the end of its value.
std::string jsonValue(const std::string& json, const std::string& name)
{
    // Finds the first member of that name anywhere in the text. The quotes in the search keep a
    // short name from matching inside a longer one, such as "field" within another key.
    std::size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos)
        return "";
    // Steps over the name, its two quotes, the colon and the space, hence the 4.
    at += name.size() + 4;
    // An object runs to its first closing brace, so it must not contain another object. A plain
    // value ends at the comma or at the line's end, which also covers the last member.
    std::size_t end = json[at] == '{' ? json.find('}', at) + 1 : json.find_first_of(",\n", at);
    return json.substr(at, end - at);
}

std::string codeJson(const veltrane::Code& c)
{
    // Repeats the layout of the JSON output, four spaces before the members and two before the
    // closing brace, because the caller compares this as text with what jsonValue cut out.
    return "{\n    \"code\": " + std::to_string(c.code) + ",\n    \"name\": \"" + c.name + "\"\n  }";
}

// The header's fields and how each is checked against --json: numbers
// read back exactly, codes as their object's text.
using veltrane::Header;
// A check has either number or code set; the test looks at code first and otherwise calls number,
// and calling an empty std::function would throw.
struct FieldCheck {
    const char* name;
    std::function<double(const Header&)> number;   // or
    std::function<veltrane::Code(const Header&)> code;
    // Marks a field that must be missing from the JSON and zero in the Header when the input is
    // not in the extended form. Such a check needs number set, as that branch calls it.
    bool extendedOnly = false;
};

std::vector<FieldCheck> fieldChecks()
{
    // Generic in the member pointer because the header's numbers have different types. The
    // conversion to double is exact for 32-bit integers, so the comparison needs no tolerance.
    auto num = [](const char* n, auto member, bool ext = false) {
        return FieldCheck{n, [member](const Header& h) { return static_cast<double>(h.*member); }, nullptr, ext};
    };
    auto code = [](const char* n, veltrane::Code Header::*member) {
        return FieldCheck{n, nullptr, [member](const Header& h) { return h.*member; }};
    };
    // A header field is compared only if it is listed here; a new one has to be added by hand to
    // be covered.
    return {
        num("vertPos", &Header::vertPos), num("horzPos", &Header::horzPos), num("vertZoom", &Header::vertZoom),
        num("horzZoom", &Header::horzZoom), code("acqMode", &Header::acqMode),
        code("minMaxFormat", &Header::minMaxFormat), num("duration", &Header::duration),
        code("vertCpl", &Header::vertCpl), code("horzUnit", &Header::horzUnit),
        num("horzScalePerPoint", &Header::horzScalePerPoint), num("horzOffset", &Header::horzOffset),
        code("vertUnit", &Header::vertUnit), num("vertOffset", &Header::vertOffset),
        num("vertPosDiv", &Header::vertPosDiv), num("vertGain", &Header::vertGain),
        num("recordLength", &Header::recordLength), num("trigPos", &Header::trigPos),
        num("invertState", &Header::invertState), num("sampleDensity", &Header::sampleDensity),
        num("burstSegmentLength", &Header::burstSegmentLength), code("sourceWfm", &Header::sourceWfm),
        num("videoTrigLineNumber", &Header::videoTrigLineNumber), num("field", &Header::field),
        num("frameSize", &Header::frameSize), num("lineWidth", &Header::lineWidth),
        num("standard", &Header::standard), num("acqLength", &Header::acqLength, true),
        num("acqZoom", &Header::acqZoom, true), num("acqTrigPos", &Header::acqTrigPos, true),
        num("recordStartInAcq", &Header::recordStartInAcq, true),
        num("acqTrigPosRelRecLen", &Header::acqTrigPosRelRecLen, true),
        num("acqCharge", &Header::acqCharge, true), num("acqState", &Header::acqState, true),
        num("cHeaderIndex", &Header::cHeaderIndex), num("interpType", &Header::interpType),
        num("ttOffset", &Header::ttOffset), num("acqModeAndDigInfo", &Header::acqModeAndDigInfo),
        num("realPointOffset", &Header::realPointOffset), num("realPointSpacing", &Header::realPointSpacing),
    };
}

// The one file that the program writes for path with the flags, read; the
// program runs in path's folder on the path as given, so that the names
// inside the output are the library's.
Bytes programOutput(const std::string& path, std::vector<std::string> flags)
{
    // path needs a folder part, which the paths from TempDir::file have; the program's output is
    // looked for in that folder.
    std::string folder = path.substr(0, path.find_last_of('/'));
    // The program picks its own output name, so the file is found as the one name that was not
    // there before. An output that replaced an existing file would go unseen, which is why callers
    // keep the library's results in a subfolder or under other names.
    std::vector<std::string> before = listDir(folder);
    flags.push_back(path);
    RunResult r = runProgram(folder, flags);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& name : listDir(folder))
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            Bytes bytes = readFileBytes(folder + "/" + name);
            // Removed at once, so that a later call with the same kind sees a new name again and
            // the tests that list the folder find only their own files.
            std::remove((folder + "/" + name).c_str());
            return bytes;
        }
    ADD_FAILURE() << "the program wrote nothing for " << path;
    return {};
}

// Takes each input through veltrane::read and holds the result against three outputs of the
// program: the --info line for the summary, the .npy rows for times and volts, and the JSON for
// the header and checksum. The sample codes are checked against the computed sine instead.
TEST(LibraryRead, MatchesTheProgramsNpyJsonAndSummary)
{
    TempDir dir;
    const std::vector<FieldCheck> checks = fieldChecks();
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.file);
        std::string path = makeInput(dir, in);
        veltrane::Waveform w = veltrane::read(path);

        EXPECT_EQ(w.input, path);
        EXPECT_EQ(w.kind, in.kind);
        EXPECT_EQ(w.points, in.points);
        RunResult info = runProgram(dir.path(), {"--info", path});
        EXPECT_EQ(path + ": " + w.summary + "\n", info.out);

        std::vector<double> time, volts;
        npyColumns(programOutput(path, {"--npy"}), time, volts);
        // Compared without a tolerance: the .npy file holds the doubles themselves, so a
        // difference in the last bit is a failure.
        EXPECT_EQ(w.time, time);
        EXPECT_EQ(w.volts, volts);
        // Fatal, because the loop below indexes codes up to the expected number of points.
        ASSERT_EQ(w.codes.size(), in.points);
        for (std::uint32_t k = 0; k < in.points; ++k)
            ASSERT_EQ(w.codes[k], expectedCode(in, k)) << "sample " << k;

        Bytes jsonBytes = programOutput(path, {"--json"});
        std::string json(jsonBytes.begin(), jsonBytes.end());
        EXPECT_EQ(w.header.extended, std::string(in.kind) == "extended form");
        for (const FieldCheck& c : checks) {
            SCOPED_TRACE(c.name);
            std::string value = jsonValue(json, c.name);
            // jsonValue gives an empty string for a member that is not there, so this asks for the
            // field's absence and not for a zero in the JSON.
            if (c.extendedOnly && !w.header.extended) {
                EXPECT_EQ(value, "");
                EXPECT_EQ(c.number(w.header), 0.0);
            } else if (c.code) {
                EXPECT_EQ(codeJson(c.code(w.header)), value);
            } else {
                ASSERT_NE(value, "");
                // strtod has to return the very same double, so the program must print enough
                // digits for the value to survive the round trip.
                EXPECT_EQ(c.number(w.header), std::strtod(value.c_str(), nullptr));
            }
        }
        // The binary forms carry a checksum and ISF does not, so for ISF the optional has to be
        // empty rather than hold zeros.
        if (in.binary) {
            ASSERT_TRUE(w.checksum.has_value());
            EXPECT_EQ(std::to_string(w.checksum->stored), jsonValue(json, "stored"));
            EXPECT_TRUE(w.checksum->match());
        } else {
            EXPECT_FALSE(w.checksum.has_value());
        }
    }
}

// A wrong checksum must not stop the read or the conversion: both return normally and hand over
// the stored and the computed sum for the caller to judge.
TEST(LibraryRead, ChecksumMismatchIsToldAsData)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(40);
    spec.corruptChecksum = true;
    std::vector<std::uint16_t> samples(40, 0x1234);
    writeFileBytes(dir.file("bad.wfm"), buildWfm(spec, samples));
    veltrane::Waveform w = veltrane::read(dir.file("bad.wfm"));
    ASSERT_TRUE(w.checksum.has_value());
    EXPECT_FALSE(w.checksum->match());
    // The corrupted sum is one above the right one, modulo 65536: a computed 0xFFFF would be
    // stored as 0.
    EXPECT_EQ(w.checksum->stored, (w.checksum->computed + 1) & 0xFFFFu);
    std::optional<veltrane::Checksum> sums = veltrane::convert(dir.file("bad.wfm"), dir.file("bad.csv"), "csv");
    ASSERT_TRUE(sums.has_value());
    EXPECT_EQ(sums->stored, w.checksum->stored);
    EXPECT_EQ(sums->computed, w.checksum->computed);
}

// The input's kind comes from its first bytes, as for the program's
// convert and the module, whatever its name says.
TEST(LibraryRead, TheContentPicksTheReaderNotTheName)
{
    TempDir dir;
    struct Case {
        // Refers to a row of the static inputs table, which outlives the cases.
        const Input& input;
        const char* name;
    };
    // The names cover an additional dot, no extension at all, and the other format's extension in
    // both directions.
    const Case cases[] = {
        {inputs[0], "run.2024.wfm"},
        {inputs[0], "capture"},
        {inputs[0], "run1.isf"},
        {inputs[3], "cap8.wfm"},
        {inputs[3], "cap.2024.isf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = makeInput(dir, c.input);
        const std::string path = dir.file(c.name);
        // A byte for byte copy under the misleading name, so a difference in the results can come
        // from the name alone.
        writeFileBytes(path, readFileBytes(original));
        const veltrane::Waveform expected = veltrane::read(original);
        const veltrane::Waveform w = veltrane::read(path);
        EXPECT_EQ(w.kind, c.input.kind);
        EXPECT_EQ(w.codes, expected.codes);
        veltrane::Reader r(path);
        EXPECT_EQ(r.description().summary, expected.summary);
        veltrane::convert(original, dir.file("expected.csv"), "csv");
        veltrane::convert(path, dir.file("out.csv"), "csv");
        EXPECT_TRUE(readFileBytes(dir.file("out.csv")) == readFileBytes(dir.file("expected.csv")));
    }
}

// An ISF preamble whose NR_PT does not fit its curve block is read as NR_PT
// says, with the warning that `veltrane convert` prints, in every call.
TEST(LibraryRead, APointCountThatDoesNotFitTheCurveBlockIsAWarning)
{
    TempDir dir;
    const std::vector<std::uint16_t> samples = sineSamples(500, true);
    // Writes an ISF file whose preamble has one piece of text exchanged. Two empty strings leave
    // the preamble as it is; a piece that does not occur makes replace throw std::out_of_range, so
    // a changed builder cannot quietly turn a case into the good file.
    auto file = [&](const std::string& name, const std::string& from, const std::string& to) {
        std::string preamble = isfPreamble(500, false, true);
        preamble.replace(preamble.find(from), from.size(), to);
        writeFileBytes(dir.file(name), buildIsf(preamble, samples, false, true));
        return dir.file(name);
    };
    const std::string good = file("good.isf", "", "");
    // In #3500 the 3 is the number of digits and 500 the byte count. The block now claims 999
    // bytes while the file still holds the 500 samples that NR_PT states.
    const std::string longer = file("longer.isf", ":CURVE #3500", ":CURVE #3999");
    // Without NR_PT the record counts as empty, although the curve data is still in the file.
    const std::string bare = file("bare.isf", "NR_PT 500;", "");
    struct Case {
        std::string path;
        std::uint64_t points;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {good, 500, {}},
        {longer, 500, {longer + ": the curve block holds 999 bytes; NR_PT 500 of 1 byte gives 500"}},
        {bare, 0, {bare + ": no NR_PT in the preamble: 0 points"}},
    };
    const veltrane::Waveform expected = veltrane::read(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        veltrane::Waveform w = veltrane::read(c.path);
        EXPECT_EQ(w.warnings, c.warnings);
        EXPECT_EQ(w.points, c.points);
        // Compares with the first points codes of the good file; for the file without NR_PT that
        // range is empty, and so must the codes be.
        EXPECT_EQ(w.codes, std::vector<std::int16_t>(expected.codes.begin(), expected.codes.begin() + c.points));
        // The Reader must have the warnings ready in its description, before a block has been
        // asked for.
        EXPECT_EQ(veltrane::Reader(c.path).description().warnings, c.warnings);
        veltrane::Converted converted = veltrane::convert(c.path, dir.file("out.csv"), "csv");
        EXPECT_EQ(converted.warnings, c.warnings);
        EXPECT_FALSE(converted.has_value());  // an ISF file has no checksum
    }
}

// Reads a record in blocks of several sizes, joins them and compares the result with one
// veltrane::read. The sizes cover zero, one that does not divide the record (300 points in sevens
// are 42 full blocks and one of 6), the exact length, and more than the record holds.
TEST(LibraryReader, BlocksJoinIntoTheWholeRecord)
{
    TempDir dir;
    for (const Input& in : {inputs[0], inputs[2]}) {
        SCOPED_TRACE(in.file);
        std::string path = makeInput(dir, in);
        veltrane::Waveform whole = veltrane::read(path);
        for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{in.points}, std::size_t{100000}}) {
            veltrane::Reader r(path);
            EXPECT_EQ(r.description().summary, whole.summary);
            EXPECT_EQ(r.description().points, in.points);
            veltrane::Block b;
            std::vector<double> time, volts;
            std::vector<std::int16_t> codes;
            // A block size of zero has to act as one sample per block; otherwise the loop would
            // get nowhere.
            std::size_t want = size == 0 ? 1 : size;
            while (r.next(b, size)) {
                // Checked before the block is appended, when codes.size() is still the number of
                // samples already delivered, and so the index this block must start at.
                EXPECT_EQ(b.first, codes.size());
                EXPECT_LE(b.size(), want);
                // The checksum stays empty while blocks are still coming, the last one included;
                // it appears after the call that returns false.
                EXPECT_EQ(r.checksum().has_value(), false);
                time.insert(time.end(), b.time.begin(), b.time.end());
                volts.insert(volts.end(), b.volts.begin(), b.volts.end());
                codes.insert(codes.end(), b.codes.begin(), b.codes.end());
            }
            // The call that ends the loop must also empty the block, so the last samples cannot be
            // taken twice.
            EXPECT_EQ(b.size(), 0u);
            EXPECT_EQ(time, whole.time);
            EXPECT_EQ(volts, whole.volts);
            EXPECT_EQ(codes, whole.codes);
            EXPECT_EQ(r.checksum().has_value(), in.binary);
            // Asking again after the end is allowed and gives false once more.
            EXPECT_FALSE(r.next(b));
        }
    }
}

// A kind with options and the program's flags for the same bytes.
struct KindCase {
    const char* kind;
    veltrane::Options options;
    std::vector<std::string> flags;
    bool binaryInput;  // for binary waveform input (else ISF input)
    // Set where the library writes a column header line that the program's classic flags leave
    // out; expectSameBytes then adds that line to the program's bytes.
    bool csvHeader = false;
};

// The defaults let a case name only what it changes: opts(8) is one byte per sample with the byte
// order, encoding and header line given here.
veltrane::Options opts(int bits, veltrane::ByteOrder order = veltrane::ByteOrder::lsbFirst,
                       veltrane::Encoding encoding = veltrane::Encoding::binary, bool headerLine = true)
{
    veltrane::Options o;
    o.bits = bits;
    o.byteOrder = order;
    o.encoding = encoding;
    o.headerLine = headerLine;
    return o;
}

veltrane::Options separated(char delimiter, bool decimalComma)
{
    veltrane::Options o;
    // A zero character stands for no delimiter chosen: the separator cases pair it with program
    // flags that have no --delimiter.
    o.delimiter = delimiter;
    o.decimalComma = decimalComma;
    return o;
}

std::vector<KindCase> kindCases()
{
    using veltrane::ByteOrder;
    using veltrane::Encoding;
    std::vector<KindCase> cases;
    // These kinds can be made from both sorts of input, so each gets a case for either; isf and
    // wfm below take one sort each.
    for (bool binary : {true, false}) {
        cases.push_back({"csv", {}, {"-l"}, binary, true});
        // With the header line switched off the library's csv must equal the program's -l output
        // as it stands, so csvHeader stays false.
        cases.push_back({"csv", opts(16, ByteOrder::lsbFirst, Encoding::binary, false), {"-l"}, binary});
        cases.push_back({"npy", {}, {"--npy"}, binary});
        cases.push_back({"wav", {}, {"--wav"}, binary});
        if (VELTRANE_SIGROK_BUILT)
            cases.push_back({"sr", {}, {"--sigrok"}, binary});
        cases.push_back({"svg", {}, {"--svg"}, binary});
        cases.push_back({"json", {}, {"--json"}, binary});
        cases.push_back({"mat", {}, {"--mat"}, binary});
        // The library's default options pair with -8-, and bits = 8 with the flags that lack it:
        // the two interfaces differ in their default sample width, and the table has to bridge
        // that.
        cases.push_back({"raw", {}, {"-r", "-8-"}, binary});
        cases.push_back({"raw", opts(8), {"-r"}, binary});
        cases.push_back({"raw", opts(16, ByteOrder::msbFirst), {"-r", "-8-", "-s-"}, binary});
        cases.push_back({"ascii", {}, {"-b-", "-p-", "-8-"}, binary});
        cases.push_back({"ascii", opts(8), {"-b-", "-p-"}, binary});
        cases.push_back({"mathcad", {}, {"-m"}, binary});
        cases.push_back({"pwl", {}, {"convert", "-t", "pwl"}, binary});
    }
    cases.push_back({"isf", {}, {"-8-"}, true});
    cases.push_back({"isf", opts(8), {}, true});
    cases.push_back({"isf", opts(16, ByteOrder::lsbFirst, Encoding::ascii), {"-8-", "-b-"}, true});
    cases.push_back({"isf", opts(8, ByteOrder::lsbFirst, Encoding::ascii), {"-b-"}, true});
    cases.push_back({"isf", opts(16, ByteOrder::msbFirst), {"-8-", "-s-"}, true});
    cases.push_back({"wfm", {}, {"-w"}, false});
    return cases;
}

// Converts with the library and the program; the bytes must be the same.
void expectSameBytes(const std::string& path, const KindCase& c, const std::string& out)
{
    // The library's file is complete before programOutput lists the folder, so it cannot be
    // mistaken for the program's. The caller still puts it in a subfolder to keep the two names
    // from meeting.
    veltrane::convert(path, out, c.kind, c.options);
    Bytes expected = programOutput(path, c.flags);
    // The program's bytes get the library's header line, CR LF included, put in front; the
    // remaining bytes have to agree unaltered.
    if (c.csvHeader) {
        Bytes line = textBytes("Time (s),Ch1 (Volts)\r\n");
        expected.insert(expected.begin(), line.begin(), line.end());
    }
    EXPECT_EQ(asText(readFileBytes(out)), asText(expected));
}

// Runs each case on the inputs of its sort, then goes through veltrane::kinds() to see that the
// table has kept up: a kind added to the library without a case here fails the test.
TEST(LibraryConvert, EveryKindGivesTheProgramsBytes)
{
    TempDir dir;
    // Made beforehand because the library does not create folders.
    makeDirectory(dir.file("out"));
    for (const Input& in : inputs) {
        std::string path = makeInput(dir, in);
        for (const KindCase& c : kindCases()) {
            if (c.binaryInput != in.binary)
                continue;
            SCOPED_TRACE(std::string(in.file) + " as " + c.kind + " with " + commandText(c.flags));
            expectSameBytes(path, c, dir.file("out/result." + std::string(c.kind)));
        }
    }
    // Every name the library takes has a case above.
    for (const std::string& kind : veltrane::kinds()) {
        bool covered = false;
        for (const KindCase& c : kindCases())
            covered = covered || kind == c.kind;
        // h5 has no classic option: h5_export_test holds the library's
        // file against the program's.
        EXPECT_TRUE(covered || (kind == "sr" && !VELTRANE_SIGROK_BUILT) || kind == "h5") << kind;
    }
}

// Follows one output file through a successful conversion, a failed one into a missing folder and
// three failed ones from a cut input. Listing the folder afterwards shows that no temporary file
// stays behind in either outcome.
TEST(LibraryConvert, ReplacesAnOutputWholeAndCreatesNoFolder)
{
    TempDir dir;
    std::string path = makeInput(dir, inputs[0]);
    std::string out = dir.file("old.csv");
    // The old text must be gone completely, with none of it left before or after the new csv.
    writeFileText(out, "an older file, longer than nothing at all");
    veltrane::convert(path, out, "csv", opts(16, veltrane::ByteOrder::lsbFirst, veltrane::Encoding::binary, false));
    EXPECT_EQ(readFileBytes(out), programOutput(path, {"-l"}));
    // Only the input and the output are left: no temporary.
    EXPECT_EQ(listDir(dir.path()), sortedNames({"old.csv", "run1.wfm"}));

    try {
        veltrane::convert(path, dir.file("missing/run1.csv"), "csv");
        ADD_FAILURE() << "converted into a folder that does not exist";
    } catch (const veltrane::Error& e) {
        // The error belongs to the output, so its name is the path that could not be made and not
        // the input's.
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.name(), dir.file("missing/run1.csv"));
    }
    EXPECT_FALSE(fileExists(dir.file("missing")));

    // A failed conversion leaves an existing output as it was.
    Bytes cut = readFileBytes(path);
    // The header stays whole and still counts 300 samples, but the file now ends before the last
    // of them.
    cut.resize(cut.size() - 100);
    writeFileBytes(dir.file("cut.wfm"), cut);
    for (const char* kind : {"csv", "npy", "isf"}) {
        SCOPED_TRACE(kind);
        EXPECT_THROW(veltrane::convert(dir.file("cut.wfm"), out, kind), veltrane::Error);
        // old.csv must still hold the result of the first conversion, not a partial new one.
        EXPECT_EQ(readFileBytes(out), programOutput(path, {"-l"}));
    }
    EXPECT_EQ(listDir(dir.path()), sortedNames({"cut.wfm", "old.csv", "run1.wfm"}));
}

// Options that a kind has no use for are an error and are not ignored. A row pairs a kind with
// options, or with an input, that it must refuse with EINVAL, before an output file appears.
TEST(LibraryConvert, FormOptionsThatDoNotApplyAreRefused)
{
    using veltrane::ByteOrder;
    using veltrane::Encoding;
    struct Case {
        const char* kind;
        veltrane::Options options;
        bool isfInput;
    };
    // Some rows are contradictions rather than unknown values: with 8 bits or with text output a
    // byte order has no meaning, so asking for msbFirst is refused. 12 is not a sample width on
    // offer, and kind names are matched with their case, so "CSV" is unknown.
    const Case cases[] = {
        {"npy", opts(8), false},
        {"json", opts(16, ByteOrder::msbFirst), false},
        {"csv", opts(16, ByteOrder::lsbFirst, Encoding::ascii), false},
        {"raw", opts(16, ByteOrder::lsbFirst, Encoding::ascii), false},
        {"raw", opts(8, ByteOrder::msbFirst), false},
        {"isf", opts(8, ByteOrder::msbFirst), false},
        {"isf", opts(16, ByteOrder::msbFirst, Encoding::ascii), false},
        {"isf", opts(16, ByteOrder::lsbFirst, Encoding::binary, false), false},
        {"ascii", opts(16, ByteOrder::msbFirst), false},
        {"mathcad", opts(8), false},
        {"wfm", opts(8), true},
        {"csv", opts(12), false},
        {"csv", separated(',', true), false},  // a comma cannot be both
        {"csv", separated('|', false), false},
        {"npy", separated(',', false), false},
        {"mathcad", separated('\0', true), false},
        {"xls", {}, false},
        {"CSV", {}, false},
        {"wfm", {}, false},  // a binary waveform file into one again
        {"isf", {}, true},   // an ISF file into one again
    };
    TempDir dir;
    std::string wfm = makeInput(dir, inputs[0]);
    std::string isf = makeInput(dir, inputs[2]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string out = dir.file("out.bin");
        try {
            veltrane::convert(c.isfInput ? isf : wfm, out, c.kind, c.options);
            ADD_FAILURE() << "converted";
        } catch (const veltrane::Error& e) {
            EXPECT_EQ(e.error(), EINVAL) << e.what();
        }
        // The same output path serves the whole loop, so a file left by one case would also fail
        // the later ones.
        EXPECT_FALSE(fileExists(out));
    }
}

// The csv with other separators: the bytes of `veltrane convert -t csv`
// with the same options.
TEST(LibraryConvert, CsvSeparatorsAreThoseOfTheProgram)
{
    struct Case {
        veltrane::Options options;
        std::vector<std::string> flags;
    };
    const Case cases[] = {
        {separated(';', false), {"--delimiter", ";"}},
        {separated('\t', false), {"--delimiter", "tab"}},
        {separated('\0', true), {"--decimal-comma"}},
        {separated('\t', true), {"--decimal-comma", "--delimiter", "tab"}},
    };
    TempDir dir;
    for (const Input& in : {inputs[0], inputs[2]}) {
        std::string path = makeInput(dir, in);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(in.file) + " " + commandText(c.flags));
            veltrane::convert(path, dir.file("library.csv"), "csv", c.options);
            // Writing to standard output puts the csv into program.out, so there is no new file to
            // look for in the folder.
            std::vector<std::string> args = {"convert", "-t", "csv", "-o", "-"};
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            args.push_back(path);
            RunResult program = runProgram(dir.path(), args);
            EXPECT_EQ(0, program.status) << program.err;
            EXPECT_EQ(program.out, readFileText(dir.file("library.csv")));
        }
    }
}

// A kind the library does not know is refused with the names of those it
// does, in the order of veltrane::kinds().
TEST(LibraryConvert, AnUnknownKindNamesEveryKind)
{
    TempDir dir;
    std::string wfm = makeInput(dir, inputs[0]);
    try {
        veltrane::convert(wfm, dir.file("out.xls"), "xls");
        ADD_FAILURE() << "converted";
    } catch (const veltrane::Error& e) {
        // sr is listed whether or not sigrok support is built, whereas h5 enters through h5Listed.
        EXPECT_EQ("no output kind \"xls\"; the kinds are csv npy wav sr svg json mat " + h5Listed(" ") +
                      "isf wfm raw ascii mathcad pwl",
                  e.reason());
    }
}

// What `veltrane convert` says of a failed file, without "veltrane: ".
std::string convertReason(const std::string& dir, const std::string& path)
{
    RunResult r = runProgram(dir, {"convert", "-t", "csv", "-o", dir + "/program.csv", path});
    EXPECT_EQ(r.status, 1);
    const std::string lead = "veltrane: ";
    std::size_t at = r.err.find(lead);
    // Returns a text that holds the full error output, so the comparison in the caller fails and
    // shows what the program did say.
    if (at == std::string::npos)
        return "no reason in: " + r.err;
    // Takes the rest of that first line: the length is the position of the line's end less the
    // start and the length of the lead.
    return r.err.substr(at + lead.size(), r.err.find('\n', at) - at - lead.size());
}

// Feeds broken inputs to read, to Reader and to convert, and expects from the three the same
// wording as from the program, along with the same name and error number.
TEST(LibraryErrors, NameReasonAndErrorNumberAsConvertSaysThem)
{
    TempDir dir;
    std::string good = makeInput(dir, inputs[0]);
    Bytes cut = readFileBytes(good);
    cut.resize(cut.size() / 2);
    writeFileBytes(dir.file("cut.wfm"), cut);
    writeFileText(dir.file("notes.wfm"), "shopping list: milk, bread\n");
    writeFileText(dir.file("notes.isf"), "shopping list: milk, bread\n");
    WfmSpec negative;
    negative.header = exampleHeader(4);
    negative.extended = true;
    negative.header.acqLength = 4;
    // Only the extended form has this field, hence extended above; a negative length has to be
    // refused before it is used as a size.
    negative.header.acqCharge = -5;
    writeFileBytes(dir.file("negative.wf1"), buildWfm(negative, {1, 2, 3, 4}));
    // A header that counts far more samples than the file holds: nothing
    // is sized from the count before the file's size is looked at.
    WfmSpec counted;
    counted.header = exampleHeader(517);
    Bytes countedFile = buildWfm(counted, std::vector<std::uint16_t>(517, 0x0100));
    // Adds up the parts before the field: the 7 characters of the prefix, the count digit, the
    // digits it announces, two 4-byte words, and 82 bytes into the image. For 517 samples the byte
    // count is 2 x 517 + 198 = 1232, four digits, so the field is at 7 + 1 + 4 + 8 + 82 = 102.
    const std::size_t recordLengthAt = 7 + 1 + (countedFile[7] - '0') + 8 + 82;  // in the header image
    // Four bytes of FF read the same in either byte order: 4294967295 as an unsigned count.
    std::fill_n(countedFile.begin() + static_cast<std::ptrdiff_t>(recordLengthAt), 4, 0xFF);
    writeFileBytes(dir.file("counted.wfm"), countedFile);
    struct Case {
        const char* file;
        int error;
    };
    // The second column is the errno value the Error must carry. Zero marks content that is at
    // fault while the system reported nothing; a file shorter than its header says gives EIO.
    const Case cases[] = {
        {"missing.wfm", ENOENT},
        {"missing.isf", ENOENT},
        {"cut.wfm", EIO},
        {"notes.wfm", 0},
        {"notes.isf", 0},
        {"negative.wf1", 0},  // a charge block of negative length is a fault in the data
        {"counted.wfm", EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir.file(c.file);
        std::string expected = convertReason(dir.path(), path);
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0) {
                    veltrane::read(path);
                } else if (call == 1) {
                    // A cut record fails at the block where it ends.
                    veltrane::Reader r(path);
                    veltrane::Block b;
                    // The constructor may succeed on a cut file, so the blocks have to be drawn
                    // until the one that throws.
                    while (r.next(b, 64))
                        ;
                } else {
                    veltrane::convert(path, dir.file("out.csv"), "csv");
                }
                ADD_FAILURE() << "call " << call << " did not fail";
            } catch (const veltrane::Error& e) {
                EXPECT_EQ(std::string(e.what()), expected) << "call " << call;
                EXPECT_EQ(e.name(), path);
                // Ties the three accessors together: what() must be exactly the name, a colon, a
                // space and the reason.
                EXPECT_EQ(e.name() + ": " + e.reason(), e.what());
                EXPECT_EQ(e.error(), c.error) << "call " << call;
            }
        }
    }
    EXPECT_FALSE(fileExists(dir.file("out.csv")));
    // list.txt was not written in this folder, so this is a missing file whose extension belongs
    // to neither input format.
    EXPECT_THROW(veltrane::read(dir.file("list.txt")), veltrane::Error);
}

// A refusal that the program tells only in its own line ("veltrane: NAME:
// REASON", no --verbose reason) is the same Error: the line without
// "veltrane: ", the reason after the name, EINVAL, and no output.
TEST(LibraryErrors, ARefusalIsTheProgramsLine)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(40);
    // With zero seconds per point there is no rate to put in a WAV header, so wav is refused
    // although the file itself reads well.
    spec.header.horzScalePerPoint = 0;  // no sample rate
    writeFileBytes(dir.file("still.wfm"), buildWfm(spec, std::vector<std::uint16_t>(40, 0x0100)));
    struct Case {
        const char* kind;
        const char* flag;
    };
    std::vector<Case> cases = {{"wav", "--wav"}};
    // Without sigrok support the kind would fail for a different reason, so the case is added only
    // when it is built.
    if (VELTRANE_SIGROK_BUILT)
        cases.push_back({"sr", "--sigrok"});
    const std::string path = dir.file("still.wfm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RunResult r = runProgram(dir.path(), {"--verbose", c.flag, path});
        ASSERT_EQ(r.status, 1);
        const std::string lead = "veltrane: " + path + ": ";
        // compare gives 0 when the error output begins with the lead, so no other line may come
        // before the refusal, even with --verbose.
        ASSERT_EQ(r.err.compare(0, lead.size(), lead), 0) << r.err;
        const std::string reason = r.err.substr(lead.size(), r.err.find('\n') - lead.size());
        const std::string out = dir.file(std::string("out.") + c.kind);
        try {
            veltrane::convert(path, out, c.kind);
            ADD_FAILURE() << "converted";
        } catch (const veltrane::Error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": " + reason);
            EXPECT_EQ(e.name(), path);
            EXPECT_EQ(e.reason(), reason);
            // The program gives no error number here, so the library's EINVAL is fixed by this
            // test alone.
            EXPECT_EQ(e.error(), EINVAL);
        }
        EXPECT_FALSE(fileExists(out));
    }
}

// The input is never the output, whatever kind writes it, also where it is
// standard input: the call fails with the program's refusal and the input
// keeps every byte.
TEST(LibraryErrors, TheInputIsNeverWrittenOver)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(40);
    const Bytes wfm = buildWfm(spec, std::vector<std::uint16_t>(40, 0x0100));
    const std::string path = dir.file("a.wfm");
    writeFileBytes(path, wfm);
    for (const char* kind : {"npy", "isf", "csv"}) {
        SCOPED_TRACE(kind);
        try {
            // Input and output are the same path. The kinds are tried in turn because the refusal
            // must not depend on the writer chosen.
            veltrane::convert(path, path, kind);
            ADD_FAILURE() << "converted";
        } catch (const veltrane::Error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": is the input " + path + "; not written");
            EXPECT_EQ(e.error(), EEXIST);
        }
        EXPECT_TRUE(readFileBytes(path) == wfm);
        // Standard input ("-") that is the file.
        const int saved = dup(0);
        const int file = open(path.c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
        // Descriptor 0 now refers to the file and keeps it open, so the first descriptor can be
        // closed straight away.
        ASSERT_EQ(dup2(file, 0), 0);
        close(file);
        try {
            veltrane::convert("-", path, kind);
            ADD_FAILURE() << "converted standard input";
        } catch (const veltrane::Error& e) {
            // The input is called "-" here, so comparing names could not have found the clash; the
            // open file itself has to be recognised as the output.
            EXPECT_EQ(std::string(e.what()), path + ": is the input -; not written");
            EXPECT_EQ(e.error(), EEXIST);
        }
        // Gives the process its own standard input back before the next kind and the later tests.
        dup2(saved, 0);
        close(saved);
        EXPECT_TRUE(readFileBytes(path) == wfm);
    }
    EXPECT_EQ(sortedNames({"a.wfm"}), listDir(dir.path()));
}

// A locale whose decimal point is a comma, set for the whole process: the
// library's bytes stay the program's. The locale must be there (Debian's
// locales-all): without it the test fails.
TEST(LibraryLocale, ACommaLocaleChangesNoByte)
{
    TempDir dir;
    makeDirectory(dir.file("out"));
    std::string path = makeInput(dir, inputs[0]);
    std::string isf = makeInput(dir, inputs[2]);
    // Read before the locale changes, as the reference for the read made under it.
    veltrane::Waveform before = veltrane::read(path);

    // setlocale acts on the whole process, the library included. Fatal, because without the locale
    // the remaining checks would pass and prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the locale de_DE.UTF-8 is missing";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.1);
    EXPECT_STREQ(text, "0,1");  // the locale is in force
    veltrane::Waveform w = veltrane::read(path);
    struct Case {
        std::string input;
        const char* kind;
        std::vector<std::string> flags;
    };
    const Case cases[] = {
        {path, "csv", {"-l"}}, {path, "json", {"--json"}},    {path, "svg", {"--svg"}},
        {path, "isf", {"-8-"}}, {path, "mathcad", {"-m"}},   {isf, "wfm", {"-w"}},
    };
    // The outputs are kept in memory and compared after the locale is set back, so the comparison
    // code itself does not run under the comma locale.
    std::vector<Bytes> outputs;
    for (const Case& c : cases) {
        std::string out = dir.file("out/locale." + std::string(c.kind));
        veltrane::convert(c.input, out, c.kind, veltrane::Options{});
        outputs.push_back(readFileBytes(out));
    }
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(w.summary, before.summary);
    EXPECT_EQ(w.time, before.time);
    EXPECT_EQ(w.volts, before.volts);
    // Walks the cases in the order in which outputs was filled, so index i means the same
    // conversion in both.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        Bytes expected = programOutput(cases[i].input, cases[i].flags);
        // Default options make the library write the column header, which -l does not, as in
        // expectSameBytes.
        if (std::string(cases[i].kind) == "csv") {
            Bytes line = textBytes("Time (s),Ch1 (Volts)\r\n");
            expected.insert(expected.begin(), line.begin(), line.end());
        }
        EXPECT_EQ(asText(outputs[i]), asText(expected));
    }
}

// Two threads reading and converting at once give what one after the other
// gives.
TEST(LibraryThreads, TwoThreadsAtOnceGiveTheSameBytes)
{
    TempDir dir;
    makeDirectory(dir.file("alone"));
    makeDirectory(dir.file("a"));
    makeDirectory(dir.file("b"));
    std::string wfm = makeInput(dir, inputs[1]);
    std::string isf = makeInput(dir, inputs[3]);
    const char* kinds[] = {"csv", "npy", "json", "raw", "svg"};

    // Returns two entries per conversion, the file's bytes and then a summary with the sample
    // count of a fresh read: 3 rounds of 5 kinds give 30 entries.
    auto work = [&](const std::string& input, const std::string& folder) {
        std::vector<Bytes> got;
        for (int round = 0; round < 3; ++round)
            for (const char* kind : kinds) {
                std::string out = folder + "/" + std::to_string(round) + "." + kind;
                veltrane::convert(input, out, kind);
                got.push_back(readFileBytes(out));
                veltrane::Waveform w = veltrane::read(input);
                got.push_back(textBytes(w.summary + " " + std::to_string(w.codes.size())));
            }
        return got;
    };
    std::vector<Bytes> aloneA = work(wfm, dir.file("alone"));
    // May reuse the folder and overwrite the files of the line above, because work has already
    // returned their bytes.
    std::vector<Bytes> aloneB = work(isf, dir.file("alone"));

    // Both threads start on one signal, so that their calls overlap.
    std::promise<void> start;
    std::shared_future<void> started = start.get_future().share();
    // A packaged_task on a plain thread, not std::async: the destructor of a future from
    // std::async waits for its thread, which would defeat the deadline below. The wait for the
    // start signal is bounded as well.
    std::packaged_task<std::vector<Bytes>()> taskA([&] {
        started.wait_for(defaultDeadline());
        return work(wfm, dir.file("a"));
    });
    std::packaged_task<std::vector<Bytes>()> taskB([&] {
        started.wait_for(defaultDeadline());
        return work(isf, dir.file("b"));
    });
    std::future<std::vector<Bytes>> a = taskA.get_future();
    std::future<std::vector<Bytes>> b = taskB.get_future();
    std::thread threadA(std::move(taskA));
    std::thread threadB(std::move(taskB));
    start.set_value();
    bool done = a.wait_for(defaultDeadline()) == std::future_status::ready &&
                b.wait_for(defaultDeadline()) == std::future_status::ready;
    if (!done) {
        // A thread that never ends cannot be joined: end the test program.
        ADD_FAILURE() << "the two threads did not end within the deadline";
        // _Exit need not flush the streams, so the failure message just recorded could be lost
        // without this.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    threadA.join();
    threadB.join();
    // get() also rethrows what the thread threw, so an error inside work surfaces here.
    EXPECT_EQ(a.get(), aloneA);
    EXPECT_EQ(b.get(), aloneB);
}

// A read that waits inside the library for its input (a named pipe whose
// writer has sent nothing yet) holds up no call on another thread: a read
// and a conversion there end while it waits, and it ends once fed. Calls
// that took turns under one lock would wait for the pipe.
TEST(LibraryThreads, ACallWaitingForItsInputHoldsUpNoOther)
{
    TempDir dir;
    const std::string good = makeInput(dir, inputs[0]);
    const veltrane::Waveform expected = veltrane::read(good);
    const Bytes bytes = readFileBytes(good);
    const std::string pipe = dir.file("pipe.wfm");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);

    // Reads from a pipe that has no writer yet, so the call blocks inside the library until this
    // test feeds it.
    std::future<veltrane::Waveform> waiting = std::async(std::launch::async, [&] { return veltrane::read(pipe); });
    // The pipe opens for writing once the read has opened it for reading:
    // from then on the read is inside the library, waiting for the header.
    std::future<int> writer = std::async(std::launch::async, [&] { return open(pipe.c_str(), O_WRONLY); });
    // Opening a pipe for writing waits for a reader. Running out of time therefore means the read
    // did not get as far as opening it.
    if (writer.wait_for(defaultDeadline()) != std::future_status::ready) {
        ADD_FAILURE() << "the read did not open the pipe";
        int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // lets the open for writing end
        close(writer.get());
        close(reader);
        EXPECT_THROW(waiting.get(), veltrane::Error);
        return;
    }
    const int fd = writer.get();
    ASSERT_GE(fd, 0) << std::strerror(errno);

    std::future<std::string> other = std::async(std::launch::async, [&] {
        veltrane::Waveform w = veltrane::read(good);
        veltrane::convert(good, dir.file("other.npy"), "npy");
        return w.summary;
    });
    // Must come before the first byte goes into the pipe: only while the other read is still
    // starved does finishing here show that the calls do not wait for each other.
    EXPECT_EQ(other.wait_for(defaultDeadline()), std::future_status::ready)
        << "a call on another thread waited for the one reading the pipe";

    // write may take fewer bytes than offered, since a pipe has limited room, so the loop carries
    // on from where it stopped.
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        ASSERT_GT(n, 0) << std::strerror(errno);
        at += static_cast<std::size_t>(n);
    }
    // Closing the writing end lets the reader see the end of the file.
    close(fd);
    // other is asked again because the check above does not stop the test; its get() below would
    // otherwise wait without limit.
    if (waiting.wait_for(defaultDeadline()) != std::future_status::ready ||
        other.wait_for(defaultDeadline()) != std::future_status::ready) {
        // A thread that never ends cannot be joined: end the test program.
        ADD_FAILURE() << "the read of the pipe did not end within the deadline";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    veltrane::Waveform w = waiting.get();
    EXPECT_EQ(w.summary, expected.summary);
    EXPECT_EQ(w.time, expected.time);
    EXPECT_EQ(w.volts, expected.volts);
    EXPECT_EQ(w.codes, expected.codes);
    ASSERT_TRUE(w.checksum.has_value());
    EXPECT_TRUE(w.checksum->match());
    EXPECT_EQ(other.get(), expected.summary);
    EXPECT_EQ(readFileBytes(dir.file("other.npy")), programOutput(good, {"--npy"}));
}

}  // namespace

// The figures of veltrane::measure, member by member, are those of
// `veltrane info --measure --json` for the same file: the same doubles,
// null where the member is empty.
TEST(LibraryMeasure, FiguresAreThoseOfInfoMeasure)
{
    TempDir dir;
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.file);
        const std::string path = makeInput(dir, in);
        const veltrane::Measurements m = veltrane::measure(path);
        EXPECT_TRUE(m.warnings.empty());
        RunResult info = runProgram(dir.path(), {"info", "--measure", "--json", path});
        ASSERT_EQ(0, info.status) << info.err;
        // The member names are searched from this object onward, so an equal name earlier in the
        // output is not taken for a figure.
        const std::size_t object = info.out.find("\"measurements\":{");
        ASSERT_NE(std::string::npos, object);
        auto member = [&](const std::string& name) {
            std::size_t at = info.out.find("\"" + name + "\":", object);
            EXPECT_NE(std::string::npos, at) << name;
            // Skips the name, two quotes and the colon, hence 3; this JSON has no space after the
            // colon, unlike the text that jsonValue reads.
            at += name.size() + 3;
            return info.out.substr(at, info.out.find_first_of(",}", at) - at);
        };
        // Holds pointers into m, so one loop can compare the figures by name; m has to outlive the
        // table.
        const std::pair<const char*, const std::optional<double>*> figures[] = {
            {"min", &m.min},
            {"max", &m.max},
            {"peakToPeak", &m.peakToPeak},
            {"mean", &m.mean},
            {"rms", &m.rms},
            {"acRms", &m.acRms},
            {"low", &m.low},
            {"high", &m.high},
            {"amplitude", &m.amplitude},
            {"overshoot", &m.overshoot},
            {"undershoot", &m.undershoot},
            {"riseTime", &m.riseTime},
            {"fallTime", &m.fallTime},
            {"period", &m.period},
            {"frequency", &m.frequency},
            {"positiveWidth", &m.positiveWidth},
            {"negativeWidth", &m.negativeWidth},
            {"dutyCycle", &m.dutyCycle},
        };
        for (const auto& f : figures) {
            SCOPED_TRACE(f.first);
            const std::string value = member(f.first);
            // null and an empty optional must go together in both directions: a number in the JSON
            // requires a value, and null forbids one.
            if (value == "null") {
                EXPECT_FALSE(f.second->has_value());
            } else {
                // Fatal because the next line dereferences the optional.
                ASSERT_TRUE(f.second->has_value());
                EXPECT_EQ(std::strtod(value.c_str(), nullptr), **f.second);
            }
        }
        // A sine of a few periods has levels and edges.
        EXPECT_GT(m.risingEdges, 0u);
        EXPECT_EQ(std::to_string(m.risingEdges), member("risingEdges"));
        EXPECT_EQ(std::to_string(m.fallingEdges), member("fallingEdges"));
    }
}

// Separates three outcomes: an envelope record is an error, volts that are not finite give a
// warning with empty figures, and a cut file gives the same error text as veltrane::read.
TEST(LibraryMeasure, RefusesWhatCannotBeMeasuredAndWarnsOfVoltsThatAreNotFinite)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(4);
    spec.header.minMaxFormat = 97;  // ENV
    writeFileBytes(dir.file("env.wfm"), buildWfm(spec, {0, 100, 0, 100}));
    try {
        veltrane::measure(dir.file("env.wfm"));
        ADD_FAILURE() << "no error";
    } catch (const veltrane::Error& e) {
        EXPECT_EQ(dir.file("env.wfm"), e.name());
        EXPECT_EQ("an envelope record (pairs of a minimum and a maximum) is not measured", e.reason());
    }
    // The same four samples without the envelope format, so measuring gets past the refusal above
    // and reaches the volts.
    spec.header.minMaxFormat = 98;
    // A NaN gain makes the volts NaN whatever the sample is, so no sample is left to measure.
    spec.header.vertGain = std::numeric_limits<double>::quiet_NaN();
    writeFileBytes(dir.file("nan.wfm"), buildWfm(spec, {0, 100, 0, 100}));
    const veltrane::Measurements m = veltrane::measure(dir.file("nan.wfm"));
    EXPECT_FALSE(m.min.has_value());
    EXPECT_EQ(std::vector<std::string>{dir.file("nan.wfm") +
                                       ": the vertical scale makes volts that are not finite: no figures are measured"},
              m.warnings);
    // A cut file fails as veltrane::read fails.
    Bytes whole = buildWfm(spec, {0, 100, 0, 100});
    // Cuts from the end the 2 checksum bytes, the 32-byte charge block and 4 bytes of data, which
    // leaves two of the four samples the header counts.
    writeFileBytes(dir.file("cut.wfm"), Bytes(whole.begin(), whole.end() - 2 - 32 - 4));
    std::string readError;
    try {
        veltrane::read(dir.file("cut.wfm"));
    } catch (const veltrane::Error& e) {
        readError = e.what();
    }
    // Stands in for a failure mark in the block above: had read not thrown, readError would still
    // be empty.
    EXPECT_NE("", readError);
    try {
        veltrane::measure(dir.file("cut.wfm"));
        ADD_FAILURE() << "no error";
    } catch (const veltrane::Error& e) {
        EXPECT_EQ(readError, e.what());
    }
}
