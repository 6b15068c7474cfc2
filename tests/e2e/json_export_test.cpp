// SPDX-License-Identifier: Apache-2.0
// The JSON export (--json) run by the built program and read back by real
// JSON parsers: Python's json module (strict: no NaN, no repeated key) for
// the values, jq and python3 -m json.tool for the whole document.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "header/waveform_header.h"
#include "support/harness.h"
#include "support/json_reading.h"
#include "writers/sample_writer.h"

namespace {

// Prints every member of the object as name=value, one a line, nested
// objects as outer.inner=value: strings as JSON with only ASCII, numbers and
// the rest as Python shows them (a float's repr reads back to the same
// double). Fails on anything RFC 8259 does not allow.
const char* const readBack = R"(
with open(sys.argv[1], 'rb') as f:
    raw = f.read()
document = strict_json(raw.decode('utf-8'))
def show(prefix, pairs):
    for name, value in pairs:
        if isinstance(value, list):
            show(prefix + name + '.', value)
        elif isinstance(value, str):
            print(prefix + name + '=' + json.dumps(value))
        else:
            print(prefix + name + '=' + repr(value))
show('', document)
)";

using Members = std::vector<std::pair<std::string, std::string>>;

// Gives the members in the order of the file, repeats kept, which a map would lose. A failing
// reader is only recorded here, so the caller goes on with whatever lines were printed.
Members readJson(const TempDir& dir, const std::string& name)
{
    // readBack imports nothing and does not define strict_json, so the shared Python text has to
    // stand before it in the script.
    writeFileText(dir.file("read_back.py"), std::string(strictJsonPython) + readBack);
    RunResult run = runCommand(dir.path(), "/usr/bin/python3", {"read_back.py", name});
    EXPECT_EQ(0, run.status) << run.err;
    Members members;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Split at the first '=', so a value may hold more of them but a member name may not. On a
        // line without one, npos + 1 wraps to 0 and the whole line becomes both name and value. A
        // newline inside a string cannot break a line in two, as json.dumps escapes it.
        std::size_t eq = line.find('=');
        members.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return members;
}

// Both command-line readers take the file as it stands.
void expectToolsRead(const TempDir& dir, const std::string& name)
{
    // With -e the exit status of jq follows its last output, so an array or a bare number at the
    // top would fail the status as well as the text.
    RunResult jq = runCommand(dir.path(), "/usr/bin/jq", {"-e", "type == \"object\"", name});
    EXPECT_EQ(0, jq.status) << jq.err;
    EXPECT_EQ("true\n", jq.out);
    RunResult tool = runCommand(dir.path(), "/usr/bin/python3", {"-m", "json.tool", name});
    EXPECT_EQ(0, tool.status) << tool.err;
}

// What Python shows for a double read from the file: the value itself, or
// None for NaN and the infinities, which JSON writes as null.
void expectDouble(const std::map<std::string, std::string>& members, const std::string& name, double value)
{
    // A missing member ends only this helper: ASSERT returns from the function it stands in, and
    // the calling test goes on to its next check.
    SCOPED_TRACE(name);
    auto found = members.find(name);
    ASSERT_NE(members.end(), found);
    if (!std::isfinite(value)) {
        EXPECT_EQ("None", found->second);
        return;
    }
    // The end pointer shows that the whole text was a number. A whole number such as 0 is fine for
    // a double, but a negative zero must be in the file as a float: Python reads a bare -0 as the
    // integer 0, and the sign bit is lost.
    char* end = nullptr;
    double read = std::strtod(found->second.c_str(), &end);
    EXPECT_EQ('\0', *end) << found->second;
    // The bits are compared because == holds 0.0 and -0.0 equal and would let a lost sign pass.
    std::uint64_t expectedBits;
    std::uint64_t readBits;
    std::memcpy(&expectedBits, &value, sizeof value);
    std::memcpy(&readBits, &read, sizeof read);
    EXPECT_EQ(expectedBits, readBits) << found->second << " for " << value;
}

// The text is what Python prints: a string with its quotes, an integer bare, a truth value as True
// or False.
void expectText(const std::map<std::string, std::string>& members, const std::string& name, const std::string& text)
{
    auto found = members.find(name);
    ASSERT_NE(members.end(), found) << name;
    EXPECT_EQ(text, found->second) << name;
}

const char* const shortFields[] = {
    "vertPos", "horzPos", "vertZoom", "horzZoom", "acqMode.code", "acqMode.name", "minMaxFormat.code",
    "minMaxFormat.name", "duration", "vertCpl.code", "vertCpl.name", "horzUnit.code", "horzUnit.name",
    "horzScalePerPoint", "horzOffset", "vertUnit.code", "vertUnit.name", "vertOffset", "vertPosDiv", "vertGain",
    "recordLength", "trigPos", "invertState", "sampleDensity", "burstSegmentLength", "sourceWfm.code",
    "sourceWfm.name", "videoTrigLineNumber", "field", "frameSize", "lineWidth", "standard",
};
// Expected only for the extended form, between the two other lists and not at the end.
const char* const extendedFields[] = {
    "acqLength", "acqZoom", "acqTrigPos", "recordStartInAcq", "acqTrigPosRelRecLen", "acqCharge", "acqState",
};
const char* const lastFields[] = {
    "cHeaderIndex", "interpType", "ttOffset", "acqModeAndDigInfo", "realPointOffset", "realPointSpacing",
};

// The names of the object's members in order: the description, then the
// header record's fields.
std::vector<std::string> expectedNames(bool binary, bool extended)
{
    // Members that describe the input as a whole; they come before the first field of the header
    // record.
    std::vector<std::string> names = {"input", "kind", "summary", "points", "secondsPerPoint", "firstPointTime",
                                      "lastPointTime", "voltsPerDivision"};
    // An ISF input has no checksum, so the whole nested object is absent there, not null.
    if (binary)
        names.insert(names.end(), {"checksum.stored", "checksum.computed", "checksum.match"});
    names.insert(names.end(), std::begin(shortFields), std::end(shortFields));
    if (extended)
        names.insert(names.end(), std::begin(extendedFields), std::end(extendedFields));
    names.insert(names.end(), std::begin(lastFields), std::end(lastFields));
    return names;
}

// Comparing this list finds a missing, extra, repeated or misplaced member at once, so the tests
// do it before they turn the members into a map.
std::vector<std::string> namesOf(const Members& members)
{
    std::vector<std::string> names;
    for (const auto& m : members)
        names.push_back(m.first);
    return names;
}

// What -i prints as the summary of the input.
std::string summaryOf(const TempDir& dir, const std::string& name)
{
    // The summary is the line after the first one that ends in a colon, on standard error. For
    // "x:\nabc\n" start is 1 and end is 6, which gives 3 characters from position 3: "abc".
    RunResult info = runProgram(dir.path(), {"-i", "-p-", "-d-", name});
    std::size_t start = info.err.find(":\n");
    std::size_t end = info.err.find('\n', start + 2);
    return info.err.substr(start + 2, end - start - 2);
}

// Adds the quotes and escapes nothing, so it matches Python's form only for text in printable
// ASCII without quotes or backslashes.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

}  // namespace

// Goes through the three kinds of input with the shipped examples. The kind found decides which
// members must be there.
TEST(JsonExport, ExamplesReadBackInEveryTool)
{
    struct Case {
        const char* example;
        const char* messages;
        const char* kind;
        const char* points;
    };
    const Case cases[] = {
        {"sine.wfm", "Creating sine.json\n", "short form", "500"},
        {"burst.wf1", "Creating burst.json\n", "extended form", "400"},
        {"capture.isf", "Creating2 capture.json\n", "ISF", "500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        TempDir dir;
        writeFileBytes(dir.file(c.example), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/" + c.example));
        RunResult run = runProgram(dir.path(), {"--json", c.example});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(c.messages, run.err);
        EXPECT_EQ("", run.out);
        // The output takes the name up to the first dot: sine.wfm gives sine.json.
        std::string json = std::string(c.example).substr(0, std::string(c.example).find('.')) + ".json";
        expectToolsRead(dir, json);
        Members members = readJson(dir, json);
        std::string kind = c.kind;
        EXPECT_EQ(expectedNames(kind != "ISF", kind == "extended form"), namesOf(members));
        std::map<std::string, std::string> m(members.begin(), members.end());
        expectText(m, "input", quoted(c.example));
        expectText(m, "kind", quoted(c.kind));
        // The expected summary comes from a second run of the program, which ties the JSON text to
        // what -i prints.
        expectText(m, "summary", quoted(summaryOf(dir, c.example)));
        expectText(m, "points", c.points);
        expectText(m, "sourceWfm.name", "\"Ch1\"");
        expectText(m, "vertCpl.code", "565");
        // An ISF document has no such member, and looking for it would fail.
        if (kind != "ISF")
            expectText(m, "checksum.match", "True");
    }
}

// Builds each file from a header held in memory, so that every value expected below is the one put
// into the file and not one read back by the program.
TEST(JsonExport, BinaryWaveformFieldsReadBackExactly)
{
    struct Case {
        const char* what;
        bool extended;
        bool corrupt;
        // Changes the header after the common setup, so a case can override any of it. A lambda
        // without captures converts to this plain function pointer.
        void (*edit)(WaveformHeader&);
    };
    const Case cases[] = {
        {"short form, plain", false, false, [](WaveformHeader&) {}},
        {"short form, awkward doubles and unknown codes", false, false,
         [](WaveformHeader& h) {
             // Doubles that a careless writer would alter: a zero with a sign, the smallest and
             // the largest value, and 0.1 + 0.2, which needs 17 digits (0.30000000000000004) to
             // read back to the same bits.
             h.vertPos = -0.0;
             h.horzPos = std::numeric_limits<double>::denorm_min();
             h.vertZoom = std::numeric_limits<double>::max();
             h.horzZoom = 0.1 + 0.2;
             // NaN and both infinities have no JSON number and must come out as null.
             h.duration = std::numeric_limits<double>::quiet_NaN();
             h.lineWidth = std::numeric_limits<double>::infinity();
             h.vertOffset = -std::numeric_limits<double>::infinity();
             h.vertGain = 1.0 / 3;
             h.horzScalePerPoint = 1e-300;
             // Two codes without a name, then 1199, which does have one; the names are checked
             // further down.
             h.acqMode = 7777;
             h.vertUnit = -1;
             h.sourceWfm = 1199;
             // The two ends of the signed 16-bit range.
             h.trigPos = -32768;
             h.realPointOffset = 32767;
         }},
        {"short form, NaN time scale, bad checksum", false, true,
         [](WaveformHeader& h) { h.horzScalePerPoint = -std::numeric_limits<double>::quiet_NaN(); }},
        {"extended form", true, false,
         [](WaveformHeader& h) {
             h.acqZoom = 2.5;
             h.acqTrigPos = 0.125;
             h.recordStartInAcq = 1e-9;
             h.acqTrigPosRelRecLen = 6.02214076e23;
             h.acqState = -3;
         }},
        {"extended form, bad checksum", true, true, [](WaveformHeader&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WfmSpec spec;
        spec.header = exampleHeader(37);
        spec.extended = c.extended;
        spec.corruptChecksum = c.corrupt;
        if (c.extended) {
            spec.header.acqLength = 37;
            spec.header.acqCharge = 10;
        }
        // Has to come after the lines above and before buildWfm: the file must hold the edited
        // values.
        c.edit(spec.header);
        std::vector<std::uint16_t> samples(37);
        // The largest sample is 36 * 5 = 180 in the extended form, which fits in eight bits, and
        // 36 * 1001 = 36036 in the short form, above the signed 16-bit range but within the
        // unsigned one.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint16_t>(c.extended ? i * 5 : i * 1001);
        std::string name = c.extended ? "rec.wf1" : "rec.wfm";
        writeFileBytes(dir.file(name), buildWfm(spec, samples));
        RunResult run = runProgram(dir.path(), {"--json", name});
        // The cases with a bad checksum must succeed too: the mismatch is reported in the document
        // and does not stop the export.
        EXPECT_EQ(0, run.status) << run.err;
        expectToolsRead(dir, "rec.json");
        Members members = readJson(dir, "rec.json");
        EXPECT_EQ(expectedNames(true, c.extended), namesOf(members));
        std::map<std::string, std::string> m(members.begin(), members.end());

        const WaveformHeader& h = spec.header;
        expectDouble(m, "vertPos", h.vertPos);
        expectDouble(m, "horzPos", h.horzPos);
        expectDouble(m, "vertZoom", h.vertZoom);
        expectDouble(m, "horzZoom", h.horzZoom);
        expectDouble(m, "duration", h.duration);
        expectDouble(m, "horzScalePerPoint", h.horzScalePerPoint);
        expectDouble(m, "horzOffset", 0.0);  // the ISF XZERO: no binary file has one
        expectDouble(m, "vertOffset", h.vertOffset);
        expectDouble(m, "vertPosDiv", h.vertPosDiv);
        expectDouble(m, "vertGain", h.vertGain);
        expectDouble(m, "lineWidth", h.lineWidth);
        // This and the volts per division are header fields given a second time in the
        // description, so a NaN scale has to be null in both places.
        expectDouble(m, "secondsPerPoint", h.horzScalePerPoint);
        expectDouble(m, "voltsPerDivision", h.vertGain);
        expectText(m, "acqMode.code", std::to_string(h.acqMode));
        expectText(m, "vertUnit.code", std::to_string(h.vertUnit));
        expectText(m, "trigPos", std::to_string(h.trigPos));
        expectText(m, "realPointOffset", std::to_string(h.realPointOffset));
        expectText(m, "ttOffset", std::to_string(h.ttOffset));
        expectText(m, "recordLength", std::to_string(h.recordLength));
        expectText(m, "points", "37");
        if (c.extended) {
            expectText(m, "acqLength", "37");
            expectDouble(m, "acqZoom", h.acqZoom);
            expectDouble(m, "acqTrigPos", h.acqTrigPos);
            expectDouble(m, "recordStartInAcq", h.recordStartInAcq);
            expectDouble(m, "acqTrigPosRelRecLen", h.acqTrigPosRelRecLen);
            expectText(m, "acqCharge", "10");
            expectText(m, "acqState", std::to_string(h.acqState));
        }
        // The case is found by words in its description; rewording that text would skip these
        // checks without a failure.
        if (std::string(c.what).find("unknown codes") != std::string::npos) {
            expectText(m, "acqMode.name", "\"Unknown\"");
            expectText(m, "vertUnit.name", "\"Unknown\"");
            expectText(m, "sourceWfm.name", "\"Ref64\"");
        }
        // The times of the first and last point are those of -l.
        expectDouble(m, "firstPointTime", sampleTime(h, c.extended, 0));
        // The last of 37 points has index 36. A time that is not finite is expected as null, like
        // any other double.
        expectDouble(m, "lastPointTime", sampleTime(h, c.extended, 36));

        expectText(m, "summary", quoted(summaryOf(dir, name)));
        expectText(m, "checksum.match", c.corrupt ? "False" : "True");
        // If the member were missing, operator[] would add an empty text and stol would throw,
        // which also fails the test.
        long stored = std::stol(m["checksum.stored"]);
        long computed = std::stol(m["checksum.computed"]);
        // A corrupt file stores one more than the right sum, modulo 65536: a computed 65535 goes
        // with a stored 0.
        EXPECT_EQ(c.corrupt ? (computed + 1) % 65536 : computed, stored);
    }
}

// The first three cases cover the sample layouts; the last puts bytes that are not UTF-8 into the
// texts of the preamble.
TEST(JsonExport, IsfInputWithOddBytesIsValidJson)
{
    struct Case {
        const char* what;
        std::string preamble;
        std::uint32_t points;
        bool twoBytes;
        bool lsb;
    };
    // Lone bytes, control characters, a backslash, a lead byte followed by "(", an encoded
    // surrogate and a code point past U+10FFFF. There is no double quote, which would end the
    // quoted value early, and no NUL, which would end the string built from this literal.
    const std::string odd = "\xff\x80\x01\t\x1f\\\xc3(\xed\xa0\x80\xf4\x90\x80\x80";
    const Case cases[] = {
        {"8-bit", isfPreamble(9, false, false), 9, false, false},
        {"16-bit, least significant byte first", isfPreamble(9, true, true), 9, true, true},
        {"16-bit, most significant byte first", isfPreamble(9, true, false), 9, true, false},
        {"odd bytes in the WFID and the units",
         ":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR MSB;CH2:WFID \"" + odd +
             "\";NR_PT 9;PT_FMT Y;XUNIT \"" + odd + "\";XINCR 2.5E-9;XZERO -1.0E-7;PT_OFF 3;YUNIT \"" + odd +
             "\";YMULT 4.0E-3;YOFF 0;YZERO 0;:CURVE #19",
         9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Nine values, as each preamble declares. They include both sides of the sign bit of a
        // byte, 0x7F and 0x80, and 0x8000 for two-byte samples.
        std::vector<std::uint16_t> samples = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x1234, 0x8000, 0xFFFF};
        writeFileBytes(dir.file("cap.isf"), buildIsf(c.preamble, samples, c.twoBytes, c.lsb));
        RunResult run = runProgram(dir.path(), {"--json", "cap.isf"});
        // Without the output file nothing below makes sense, so a failure here ends the whole
        // test, later cases included.
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ("Creating2 cap.json\n", run.err);
        expectToolsRead(dir, "cap.json");
        Members members = readJson(dir, "cap.json");
        EXPECT_EQ(expectedNames(false, false), namesOf(members));
        std::map<std::string, std::string> m(members.begin(), members.end());
        expectText(m, "kind", "\"ISF\"");
        expectText(m, "points", "9");
        expectText(m, "recordLength", "9");
        expectText(m, "summary", quoted(summaryOf(dir, "cap.isf")));
        // Only the hand-written preamble has this increment. Its XZERO of -1.0E-7 must arrive as
        // horzOffset, the field that stays 0 for binary files.
        if (c.preamble.find("XINCR 2.5E-9") != std::string::npos) {
            expectDouble(m, "horzScalePerPoint", 2.5e-9);
            expectDouble(m, "horzOffset", -1.0e-7);
        } else {
            expectDouble(m, "horzScalePerPoint", 2.0e-4);
        }
    }
}

TEST(JsonExport, InputNameIsValidUtf8WhateverItsBytes)
{
    TempDir dir;
    // Holds neither a slash nor a NUL, the two bytes a file name cannot have. The only dot is the
    // one before the extension, which the next steps rely on.
    const std::string name = "q\"\\\x01\x1f\x7f\xff\xc3(\xe2\x82\xac\xf0\x9f\x8e\xb5.wfm";
    writeFileBytes(dir.file(name), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sine.wfm"));
    RunResult run = runProgram(dir.path(), {"--json", name});
    ASSERT_EQ(0, run.status) << run.err;
    std::string json = name.substr(0, name.find('.') + 1) + "json";
    expectToolsRead(dir, json);
    // The quote, the backslash and the controls escaped; the bytes that
    // begin no UTF-8 sequence as U+FFFD; the euro sign and U+1F3B5 kept.
    std::string text = readFileText(dir.file(json));
    // Looks at the raw bytes of the file, which no parser has touched: byte 0x7F stands there
    // unescaped, as JSON allows.
    EXPECT_NE(std::string::npos,
              text.find("\"input\": \"q\\\"\\\\\\u0001\\u001f\x7f\xEF\xBF\xBD\xEF\xBF\xBD(\xE2\x82\xAC\xF0\x9F\x8E\xB5.wfm\""));
    std::map<std::string, std::string> m;
    for (const auto& member : readJson(dir, json))
        m.insert(member);
    // The same name after Python has read it and printed it in ASCII. Now 0x7F is escaped as well,
    // and U+1F3B5 shows as the surrogate pair d83c dfb5. The "(" after the broken sequence is
    // kept.
    expectText(m, "input", "\"q\\\"\\\\\\u0001\\u001f\\u007f\\ufffd\\ufffd(\\u20ac\\ud83c\\udfb5.wfm\"");
}

TEST(JsonExport, FailuresLeaveNoFileAndKeepAnOldOne)
{
    TempDir dir;
    Bytes file = readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/burst.wf1");
    // Cut very early, further in, and one byte short of the whole, so that the input ends at
    // different stages of the reading.
    for (std::size_t cut : {std::size_t{30}, std::size_t{300}, file.size() - 1}) {
        SCOPED_TRACE(cut);
        writeFileBytes(dir.file("cut.wf1"), Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
        // An earlier output that must survive the failed run unchanged.
        writeFileText(dir.file("cut.json"), "{}");
        RunResult run = runProgram(dir.path(), {"--json", "cut.wf1"});
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.err.find("Error Converting cut.wf1\n")) << run.err;
        EXPECT_EQ("{}", readFileText(dir.file("cut.json")));
        // The full listing also shows that no partial or temporary file stays behind.
        EXPECT_EQ((std::vector<std::string>{"cut.json", "cut.wf1"}), listDir(dir.path()));
    }
}

TEST(JsonExport, OneKindPerLine)
{
    TempDir dir;
    writeFileBytes(dir.file("sine.wfm"), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sine.wfm"));
    // Two kinds in either order, an option after the file name, and the same kind twice are all
    // refused alike.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--json", "--svg", "sine.wfm"}, {"--svg", "sine.wfm", "--json"}, {"--json", "--json", "sine.wfm"},
             {"--npy", "--json", "sine.wfm"}}) {
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("Error in Flags - Duplicate or Opposing Flags\n", run.err);
        // The flags are refused before any output is begun, so the input is still alone in the
        // directory.
        EXPECT_EQ((std::vector<std::string>{"sine.wfm"}), listDir(dir.path()));
    }
}
