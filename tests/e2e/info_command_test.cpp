// SPDX-License-Identifier: Apache-2.0
// `veltrane info` run by the built program: the block of each input for a
// person, the JSON Lines read back by Python's json module and jq and held
// against the --json export of the same file, and the runs of several
// inputs with failures among them, standard input and folders.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "support/json_reading.h"

namespace {

// Python and jq are programs of this host. The Windows build's tests run
// under wine, where such a program cannot be started as a reader (it gets
// neither the working folder nor the streams): there the tests leave the
// readers' part out and check the rest.
#ifdef _WIN32
constexpr bool hostReaders = false;
#else
constexpr bool hostReaders = true;
#endif

// A command line run by the host's shell in dir: sh, or on Windows the
// command interpreter, both of which know "<", "|", ">" and "2>".
RunResult runShellLine(const std::string& dir, const std::string& line)
{
#ifdef _WIN32
    const char* shell = std::getenv("ComSpec");
    return runCommand(dir, shell != nullptr ? shell : "C:\\Windows\\System32\\cmd.exe", {"/c", line});
#else
    return runCommand(dir, "/bin/sh", {"-c", line});
#endif
}

// The built veltrane as the first word of a line of the host's shell. The
// Windows command interpreter takes the path with '\' and unquoted (the
// harness passes the line on with its own quotes, which the interpreter
// would take literally if nested).
std::string shellProgram()
{
#ifdef _WIN32
    return std::filesystem::absolute(std::filesystem::u8path(VELTRANE_BINARY)).make_preferred().u8string();
#else
    return targetCommandText(VELTRANE_BINARY);
#endif
}

// The standard error that a shell line put into the file at path. Windows
// writes the stream in text mode, a CR before each LF; the harness takes
// those out of a captured standard error, and so does this.
std::string standardErrorIn(const std::string& path)
{
    std::string text = readFileText(path);
#ifdef _WIN32
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    text = lines;
#endif
    return text;
}

std::string exampleBytesPath(const std::string& name)
{
    return std::string(VELTRANE_SOURCE_DIR) + "/examples/" + name;
}

void copyExample(const TempDir& dir, const std::string& name, const std::string& as = "")
{
    writeFileBytes(dir.file(as.empty() ? name : as), readFileBytes(exampleBytesPath(name)));
}

// Shows every object of a file as its top-level members, name=value a
// line (strings as JSON, the rest as Python shows them, nested objects as
// JSON with sorted names), a line "--" after each object. "whole": the file
// is one object; "lines": JSON Lines, one object a line and nothing else.
// Fails on anything RFC 8259 does not allow.
const char* const showObjects = R"(
with open(sys.argv[2], 'rb') as f:
    text = f.read().decode('utf-8')
if sys.argv[1] == 'whole':
    texts = [text]
else:
    if text and not text.endswith('\n'):
        raise ValueError('no line end after the last object')
    texts = text[:-1].split('\n') if text else []
for one in texts:
    for name, value in strict_json(one):
        if isinstance(value, list):
            shown = json.dumps(dict(value), sort_keys=True)
        elif isinstance(value, str):
            shown = json.dumps(value)
        else:
            shown = repr(value)
        print(name + '=' + shown)
    print('--')
)";

using Members = std::vector<std::pair<std::string, std::string>>;

std::vector<Members> readObjects(const TempDir& dir, const std::string& name, bool whole)
{
    writeFileText(dir.file("show_objects.py"), std::string(strictJsonPython) + showObjects);
    RunResult run = runCommand(dir.path(), "/usr/bin/python3", {"show_objects.py", whole ? "whole" : "lines", name});
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<Members> objects;
    Members members;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "--") {
            objects.push_back(members);
            members.clear();
            continue;
        }
        std::size_t eq = line.find('=');
        members.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return objects;
}

// The top-level names of each line as jq reads them, comma-separated.
std::vector<std::string> jqNames(const TempDir& dir, const std::string& name)
{
    RunResult jq = runCommand(dir.path(), "/usr/bin/jq", {"-r", "keys_unsorted | join(\",\")", name});
    EXPECT_EQ(0, jq.status) << jq.err;
    std::vector<std::string> names;
    std::istringstream lines(jq.out);
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line);
    return names;
}

std::string joinedNames(const Members& members)
{
    std::string names;
    for (const auto& m : members)
        names += (names.empty() ? "" : ",") + m.first;
    return names;
}

const char* const infoMembers[] = {"sampleRate", "recordSeconds", "triggerTime", "secondsPerDivision"};

// The members of an info object less the four of its own, and those four.
std::pair<Members, Members> splitInfoMembers(const Members& all)
{
    Members shared;
    Members own;
    for (const auto& m : all) {
        bool isOwn = false;
        for (const char* name : infoMembers)
            isOwn = isOwn || m.first == name;
        (isOwn ? own : shared).push_back(m);
    }
    return {shared, own};
}

// A short-form file of 500 sine samples whose header the change alters.
template <typename Change>
Bytes shortForm(Change change, bool corruptChecksum = false)
{
    WfmSpec spec;
    spec.header = exampleHeader(500);
    change(spec.header);
    spec.corruptChecksum = corruptChecksum;
    return buildWfm(spec, sineSamples(500, false));
}

// An extended-form file of 500 sine samples, its trigger at the middle of
// the acquisition, whose header the change alters.
template <typename Change>
Bytes extendedForm(Change change)
{
    WfmSpec spec;
    spec.extended = true;
    spec.header = exampleHeader(500);
    spec.header.acqLength = 500;
    spec.header.acqTrigPos = 0.5;
    spec.header.acqCharge = 16;
    change(spec.header);
    return buildWfm(spec, sineSamples(500, true));
}

// A two-byte ISF file of 500 samples with one preamble field replaced.
Bytes isfWith(const std::string& field, const std::string& replacement)
{
    std::string preamble = isfPreamble(500, true, true);
    std::size_t at = preamble.find(field);
    EXPECT_NE(std::string::npos, at) << field;
    preamble.replace(at, field.size(), replacement);
    return buildIsf(preamble, sineSamples(500, false), true, true);
}

// The "label: value" line of a block whose label is the one given.
std::string blockLine(const std::string& block, const std::string& label)
{
    std::istringstream lines(block);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, label.size() + 1, label + ":") == 0)
            return line;
    return "";
}

}  // namespace

TEST(InfoCommand, DescribesEachExampleForAPerson)
{
    struct Case {
        const char* name;
        const char* block;
    };
    const Case cases[] = {
        {"sine.wfm",
         "file:           sine.wfm\n"
         "kind:           short form\n"
         "source:         Ch1\n"
         "points:         500\n"
         "time per point: 200 µs\n"
         "sample rate:    5 kHz\n"
         "record spans:   100 ms\n"
         "first sample:   -50 ms\n"
         "last sample:    49.8 ms\n"
         "trigger point:  250\n"
         "trigger time:   0 s\n"
         "V/div:          100 mVolts\n"
         "s/div:          10 ms\n"
         "coupling:       DC coupling\n"
         "acquisition:    Sample\n"
         "checksum:       matches (stored 32529, computed 32529)\n"},
        {"burst.wf1",
         "file:           burst.wf1\n"
         "kind:           extended form\n"
         "source:         Ch1\n"
         "points:         400\n"
         "time per point: 200 µs\n"
         "sample rate:    5 kHz\n"
         "record spans:   80 ms\n"
         "first sample:   -40 ms\n"
         "last sample:    39.8 ms\n"
         "trigger point:  200\n"
         "trigger time:   0 s\n"
         "V/div:          100 mVolts\n"
         "s/div:          10 ms\n"
         "coupling:       DC coupling\n"
         "acquisition:    Sample\n"
         "checksum:       matches (stored 19411, computed 19411)\n"},
        {"capture.isf",
         "file:           capture.isf\n"
         "kind:           ISF\n"
         "source:         Ch1\n"
         "points:         500\n"
         "time per point: 200 µs\n"
         "sample rate:    5 kHz\n"
         "record spans:   100 ms\n"
         "first sample:   -50 ms\n"
         "last sample:    49.8 ms\n"
         "trigger point:  250\n"
         "trigger time:   0 s\n"
         "V/div:          100 mVolts\n"
         "s/div:          10 ms\n"
         "coupling:       DC coupling\n"
         "acquisition:    Sample\n"},
    };
    TempDir dir;
    std::string all;
    std::vector<std::string> args = {"info"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyExample(dir, c.name);
        RunResult run = runProgram(dir.path(), {"info", c.name});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(c.block, run.out);
        EXPECT_EQ("", run.err);
        all += (all.empty() ? "" : "\n") + std::string(c.block);
        args.push_back(c.name);
    }
    // Several inputs: the blocks in order, a blank line between them.
    RunResult run = runProgram(dir.path(), args);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(all, run.out);
}

TEST(InfoCommand, BlockValuesFollowTheHeader)
{
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a nanosecond a point", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 1e-9; }),
         {"time per point: 1 ns", "sample rate:    1 GHz", "record spans:   500 ns", "s/div:          50 ns"}},
        {"six digits round up to the next prefix", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 9.9999999e-4; }),
         {"time per point: 1 ms", "sample rate:    1 kHz"}},
        {"no sample rate", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 0; }),
         {"time per point: 0 s", "sample rate:    none", "record spans:   0 s"}},
        {"volts per division", shortForm([](WaveformHeader& h) { h.vertGain = 2.5; }),
         {"V/div:          2.5 Volts"}},
        {"coupling and mode", shortForm([](WaveformHeader& h) { h.vertCpl = 566; h.acqMode = 4; }),
         {"coupling:       AC coupling", "acquisition:    Average"}},
        {"trigger at a quarter", shortForm([](WaveformHeader& h) { h.trigPos = 25; }),
         {"trigger point:  125", "first sample:   -25 ms", "last sample:    74.8 ms"}},
        {"bad checksum", shortForm([](WaveformHeader&) {}, true),
         {"checksum:       does not match (stored 32530, computed 32529)"}},
        {"a horizontal offset", isfWith("XZERO 0", "XZERO 1.5E-3"),
         {"trigger time:   1.5 ms", "first sample:   -48.5 ms"}},
        // Seconds of 1 and more in plain seconds, never with k or M.
        {"seconds a point", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 20; }),
         {"time per point: 20 s", "sample rate:    50 mHz", "record spans:   10000 s", "first sample:   -5000 s",
          "last sample:    4980 s", "s/div:          1000 s"}},
        {"six digits of a million seconds", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 2469.1356; }),
         {"time per point: 2469.14 s", "record spans:   1234570 s", "first sample:   -617284 s"}},
        {"a trigger long after the first sample", isfWith("XZERO 0", "XZERO -5.0E3"),
         {"trigger time:   -5000 s", "first sample:   -5000.05 s", "last sample:    -4999.95 s"}},
        {"seconds past any measurement keep their exponent",
         shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 1e300; }),
         {"record spans:   5e+302 s", "first sample:   -2.5e+302 s"}},
        {"seconds on the vertical axis", shortForm([](WaveformHeader& h) { h.vertUnit = 610; h.vertGain = 2500; }),
         {"V/div:          2500 s"}},
        // A trigger point in plain decimals, never with an exponent below 1e21.
        {"a trigger point of millions", extendedForm([](WaveformHeader& h) { h.acqTrigPos = 50000; }),
         {"trigger point:  25000000"}},
        {"a trigger point between two", extendedForm([](WaveformHeader& h) { h.acqTrigPos = 0.333; }),
         {"trigger point:  166.5"}},
        {"a trigger point just before the first", extendedForm([](WaveformHeader& h) { h.acqTrigPos = -0.0005; }),
         {"trigger point:  -0.25"}},
        {"a trigger point past any record", extendedForm([](WaveformHeader& h) { h.acqTrigPos = 1e300; }),
         {"trigger point:  5e+302"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file("run"), c.file);
        RunResult run = runProgram(dir.path(), {"info", "run"});
        EXPECT_EQ(0, run.status) << run.err;
        for (const std::string& line : c.lines)
            EXPECT_EQ(line, blockLine(run.out, line.substr(0, line.find(':'))));
    }
}

TEST(InfoCommand, JsonLinesHoldTheExportsMembers)
{
    struct Case {
        const char* name;
        Members own;  // the four members of info, as Python shows them
    };
    const Case cases[] = {
        {"sine.wfm",
         {{"sampleRate", "5000.0"}, {"recordSeconds", "0.1"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "0.01"}}},
        {"burst.wf1",
         {{"sampleRate", "5000.0"}, {"recordSeconds", "0.08"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "0.01"}}},
        {"capture.isf",
         {{"sampleRate", "5000.0"}, {"recordSeconds", "0.1"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "0.01"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        copyExample(dir, c.name);
        RunResult exported = runProgram(dir.path(), {"--json", c.name});
        ASSERT_EQ(0, exported.status) << exported.err;
        const std::string exportName = std::string(c.name).substr(0, std::string(c.name).find('.')) + ".json";
        RunResult run = runProgram(dir.path(), {"info", "--json", c.name});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        ASSERT_EQ(run.out.size() - 1, run.out.find('\n')) << "not one line: " << run.out;
        if (!hostReaders)
            continue;
        writeFileText(dir.file("info.jsonl"), run.out);

        std::vector<Members> expected = readObjects(dir, exportName, true);
        std::vector<Members> got = readObjects(dir, "info.jsonl", false);
        ASSERT_EQ(1u, expected.size());
        ASSERT_EQ(1u, got.size());
        std::pair<Members, Members> split = splitInfoMembers(got[0]);
        EXPECT_EQ(expected[0], split.first);
        EXPECT_EQ(c.own, split.second);

        // The four stand after voltsPerDivision, before the checksum (or
        // the header's fields), as jq reads the line too.
        Members placed = expected[0];
        auto after = placed.begin();
        while (after != placed.end() && after->first != "voltsPerDivision")
            ++after;
        ASSERT_NE(placed.end(), after);
        placed.insert(after + 1, c.own.begin(), c.own.end());
        EXPECT_EQ(placed, got[0]);
        EXPECT_EQ(std::vector<std::string>{joinedNames(placed)}, jqNames(dir, "info.jsonl"));
    }
}

TEST(InfoCommand, JsonInfoMembersFollowTheHeader)
{
    struct Case {
        const char* what;
        Bytes file;
        Members own;
        const char* duration;  // the header's own field, kept as stored
    };
    const Case cases[] = {
        {"no sample rate for 0 s a point", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 0; }),
         {{"sampleRate", "None"}, {"recordSeconds", "0.0"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "0.0"}},
         "0.1"},
        {"none for a negative interval", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = -1e-3; }),
         {{"sampleRate", "None"}, {"recordSeconds", "-0.5"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "-0.05"}},
         "0.1"},
        {"the span counted, the duration stored", shortForm([](WaveformHeader& h) { h.duration = 7.0; }),
         {{"sampleRate", "5000.0"}, {"recordSeconds", "0.1"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "0.01"}},
         "7.0"},
        {"the trigger at the horizontal offset", isfWith("XZERO 0", "XZERO 1.5E-3"),
         {{"sampleRate", "5000.0"}, {"recordSeconds", "0.1"}, {"triggerTime", "0.0015"}, {"secondsPerDivision", "0.01"}},
         "0.1"},
        {"an offset within a tenth of a point is the trigger", isfWith("XZERO 0", "XZERO 1.0E-5"),
         {{"sampleRate", "5000.0"}, {"recordSeconds", "0.1"}, {"triggerTime", "0.0"}, {"secondsPerDivision", "0.01"}},
         "0.1"},
        {"a power of two a point", shortForm([](WaveformHeader& h) { h.horzScalePerPoint = 0x1p-20; }),
         {{"sampleRate", "1048576.0"}, {"recordSeconds", "0.000476837158203125"}, {"triggerTime", "0.0"},
          {"secondsPerDivision", "4.76837158203125e-05"}},
         "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file("run"), c.file);
        RunResult run = runProgram(dir.path(), {"info", "--json", "run"});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(run.out.size() - 1, run.out.find('\n')) << "not one line: " << run.out;
        if (!hostReaders)
            continue;
        writeFileText(dir.file("info.jsonl"), run.out);
        std::vector<Members> got = readObjects(dir, "info.jsonl", false);
        ASSERT_EQ(1u, got.size());
        std::pair<Members, Members> split = splitInfoMembers(got[0]);
        EXPECT_EQ(c.own, split.second);
        for (const auto& m : split.first) {
            if (m.first == "duration") {
                EXPECT_EQ(c.duration, m.second);
            }
        }
    }
}

TEST(InfoCommand, FailedInputsPrintOnlyTheirReason)
{
    TempDir dir;
    copyExample(dir, "sine.wfm");
    copyExample(dir, "capture.isf");
    Bytes sine = readFileBytes(exampleBytesPath("sine.wfm"));
    writeFileBytes(dir.file("cut.wfm"), Bytes(sine.begin(), sine.begin() + 300));
    writeFileText(dir.file("notes.wfm"), "# notes\n");
    // The reason of the cut file is what --verbose gives for it.
    RunResult verbose = runProgram(dir.path(), {"--verbose", "cut.wfm"});
    const std::size_t reasonAt = verbose.err.find("veltrane: cut.wfm: ");
    ASSERT_NE(std::string::npos, reasonAt) << verbose.err;
    const std::string cutReason = verbose.err.substr(reasonAt, verbose.err.find('\n', reasonAt) + 1 - reasonAt);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> outNames;  // the "input" of each line, in order
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"sine.wfm", "capture.isf"}, {"\"sine.wfm\"", "\"capture.isf\""}, "", 0},
        {{"capture.isf", "cut.wfm", "sine.wfm"}, {"\"capture.isf\"", "\"sine.wfm\""}, cutReason, 1},
        {{"missing.wfm", "sine.wfm"}, {"\"sine.wfm\""}, "veltrane: missing.wfm: No such file or directory\n", 1},
        {{"notes.wfm"}, {}, "veltrane: notes.wfm: not a waveform file: it begins with \"# notes\\n\"\n", 1},
        {{"sine.wfm", "sine.wfm"}, {"\"sine.wfm\"", "\"sine.wfm\""}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        std::vector<std::string> args = {"info", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.err, run.err);
        if (hostReaders) {
            writeFileText(dir.file("info.jsonl"), run.out);
            std::vector<std::string> names;
            for (const Members& object : readObjects(dir, "info.jsonl", false))
                for (const auto& m : object)
                    if (m.first == "input")
                        names.push_back(m.second);
            EXPECT_EQ(c.outNames, names);
        }

        // For a person: the same failures, and nothing for them on
        // standard output.
        args.erase(args.begin() + 1);
        RunResult text = runProgram(dir.path(), args);
        EXPECT_EQ(c.status, text.status);
        EXPECT_EQ(c.err, text.err);
        std::size_t blocks = 0;
        for (std::size_t at = text.out.find("file: "); at != std::string::npos; at = text.out.find("file: ", at + 1))
            ++blocks;
        EXPECT_EQ(c.outNames.size(), blocks);
    }
}

TEST(InfoCommand, ReadsStandardInput)
{
    TempDir dir;
    copyExample(dir, "sine.wfm");
    // The description of a file by name, as standard input gives it.
    auto asStandardInput = [&dir](const std::string& name) {
        RunResult byName = runProgram(dir.path(), {"info", "--json", name});
        EXPECT_EQ(0, byName.status) << byName.err;
        std::string text = byName.out;
        std::size_t at = text.find("\"" + name + "\"");
        EXPECT_NE(std::string::npos, at) << text;
        if (at != std::string::npos)
            text.replace(at, name.size() + 2, "\"-\"");
        return text;
    };
    RunResult isf = runProgram(dir.path(), {"convert", "-t", "isf", "sine.wfm"});
    ASSERT_EQ(0, isf.status) << isf.err;
    const std::string program = shellProgram();
    struct Case {
        const char* what;
        std::string before;  // what the line has before the program
        std::string after;   // and after its arguments
        std::string expected;
    };
    std::vector<Case> cases = {
        {"a file", "", " < sine.wfm", asStandardInput("sine.wfm")},
        {"a pipe from the converter", program + " convert -t isf -o - sine.wfm | ", "", asStandardInput("sine.isf")},
    };
#ifndef _WIN32
    // The Windows command interpreter has no program that copies bytes
    // unchanged into a pipe (its type stops at the first ^Z).
    cases.push_back({"a pipe", "< sine.wfm cat | ", "", asStandardInput("sine.wfm")});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = runShellLine(dir.path(), c.before + program + " info --json -" + c.after + " >out 2>err");
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(c.expected, readFileText(dir.file("out")));
        EXPECT_EQ("", standardErrorIn(dir.file("err")));
    }
#ifndef _WIN32
    // A pipe named on the line is read as standard input is, under its name.
    RunResult piped = runShellLine(dir.path(), "< sine.wfm cat | " + program + " info --json /dev/stdin >out 2>err");
    EXPECT_EQ(0, piped.status);
    std::string named = asStandardInput("sine.wfm");
    named.replace(named.find("\"-\""), 3, "\"/dev/stdin\"");
    EXPECT_EQ(named, readFileText(dir.file("out")));
    EXPECT_EQ("", standardErrorIn(dir.file("err")));
#endif
    // What is no waveform file fails under the name "-".
#ifdef _WIN32
    writeFileText(dir.file("hello"), "hello");
    RunResult run = runShellLine(dir.path(), program + " info - < hello >out 2>err");
#else
    RunResult run = runShellLine(dir.path(), "printf 'hello' | " + program + " info - >out 2>err");
#endif
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", readFileText(dir.file("out")));
    EXPECT_EQ("veltrane: -: not a waveform file: it begins with \"hello\"\n", standardErrorIn(dir.file("err")));
}

TEST(InfoCommand, WalksFoldersWithRecursive)
{
    TempDir dir;
    makeDirectory(dir.file("tree"));
    makeDirectory(dir.file("tree/b"));
    copyExample(dir, "sine.wfm", "tree/b/two.WFM");
    copyExample(dir, "capture.isf", "tree/a.isf");
    copyExample(dir, "burst.wf1", "tree/c.wf1");
    writeFileText(dir.file("tree/notes.txt"), "not an input\n");

    RunResult run = runProgram(dir.path(), {"info", "--json", "-r", "tree"});
    EXPECT_EQ(0, run.status) << run.err;
    if (hostReaders) {
        writeFileText(dir.file("info.jsonl"), run.out);
        std::vector<std::string> names;
        for (const Members& object : readObjects(dir, "info.jsonl", false))
            for (const auto& m : object)
                if (m.first == "input")
                    names.push_back(m.second);
        EXPECT_EQ((std::vector<std::string>{"\"tree/a.isf\"", "\"tree/b/two.WFM\"", "\"tree/c.wf1\""}), names);
    }
    // The blocks for a person come in the same order.
    RunResult blocks = runProgram(dir.path(), {"info", "-r", "tree"});
    EXPECT_EQ(0, blocks.status) << blocks.err;
    std::vector<std::string> files;
    std::istringstream lines(blocks.out);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 5, "file:") == 0)
            files.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"file:           tree/a.isf", "file:           tree/b/two.WFM",
                                        "file:           tree/c.wf1"}),
              files);

    // Without -r a folder is a failure with its reason; the run goes on.
    RunResult flat = runProgram(dir.path(), {"info", "tree", "tree/a.isf"});
    EXPECT_EQ(1, flat.status);
    EXPECT_EQ(0u, flat.err.find("veltrane: tree: ")) << flat.err;
    EXPECT_EQ("file:           tree/a.isf", blockLine(flat.out, "file"));
}

// --table: a line of headings, then a line per file described, columns as
// wide as their widest cell (text to the left, numbers to the right), two
// spaces between; failures as without it, with no line.
TEST(InfoCommand, TableHasALinePerFileDescribed)
{
    TempDir dir;
    copyExample(dir, "sine.wfm");
    copyExample(dir, "burst.wf1");
    copyExample(dir, "capture.isf");
    Bytes sine = readFileBytes(exampleBytesPath("sine.wfm"));
    writeFileBytes(dir.file("cut.wfm"), Bytes(sine.begin(), sine.begin() + 300));
    // Cells of plain seconds and of 'µ', which is one character of two bytes.
    writeFileBytes(dir.file("slow.wfm"), shortForm([](WaveformHeader& h) {
                       h.horzScalePerPoint = 1e6;
                       h.vertGain = 2e-6;
                       h.sourceWfm = 111;
                   }));
    makeDirectory(dir.file("tree"));
    makeDirectory(dir.file("tree/b"));
    copyExample(dir, "sine.wfm", "tree/b/two.WFM");
    copyExample(dir, "capture.isf", "tree/a.isf");
    const std::string cutReason = runProgram(dir.path(), {"info", "cut.wfm"}).err;
    ASSERT_EQ(0u, cutReason.find("veltrane: cut.wfm: ")) << cutReason;

    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    std::vector<Case> cases = {
        {{"sine.wfm", "burst.wf1", "capture.isf"},
         "name         kind           points  sample rate  seconds       V/div  source\n"
         "sine.wfm     short form        500        5 kHz   100 ms  100 mVolts  Ch1\n"
         "burst.wf1    extended form     400        5 kHz    80 ms  100 mVolts  Ch1\n"
         "capture.isf  ISF               500        5 kHz   100 ms  100 mVolts  Ch1\n",
         "", 0},
        {{"capture.isf", "cut.wfm", "slow.wfm", "missing.wfm"},
         "name         kind        points  sample rate      seconds       V/div  source\n"
         "capture.isf  ISF            500        5 kHz       100 ms  100 mVolts  Ch1\n"
         "slow.wfm     short form     500        1 µHz  500000000 s    2 µVolts  Math1\n",
         cutReason + "veltrane: missing.wfm: No such file or directory\n", 1},
        {{"-r", "tree"},
         "name            kind        points  sample rate  seconds       V/div  source\n"
         "tree/a.isf      ISF            500        5 kHz   100 ms  100 mVolts  Ch1\n"
         "tree/b/two.WFM  short form     500        5 kHz   100 ms  100 mVolts  Ch1\n",
         "", 0},
        {{"cut.wfm"}, "", cutReason, 1},
    };
#ifndef _WIN32
    // A name is shown as messages show it, on its one line.
    writeFileBytes(dir.file("two\nlines.wfm"), sine);
    cases.push_back({{"two\nlines.wfm"},
                     "name            kind        points  sample rate  seconds       V/div  source\n"
                     "two\\nlines.wfm  short form     500        5 kHz   100 ms  100 mVolts  Ch1\n",
                     "", 0});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        std::vector<std::string> args = {"info", "--table"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(c.err, run.err);
    }

    // The table comes at the end, after every failure, once each file is
    // read; the blocks come as each file is.
    const std::string program = shellProgram();
    RunResult table = runShellLine(dir.path(), program + " info --table sine.wfm cut.wfm >both 2>&1");
    EXPECT_EQ(1, table.status);
    EXPECT_EQ(cutReason +
                  "name      kind        points  sample rate  seconds       V/div  source\n"
                  "sine.wfm  short form     500        5 kHz   100 ms  100 mVolts  Ch1\n",
              standardErrorIn(dir.file("both")));
    RunResult blocks = runShellLine(dir.path(), program + " info sine.wfm cut.wfm >both 2>&1");
    EXPECT_EQ(1, blocks.status);
    EXPECT_EQ(0u, standardErrorIn(dir.file("both")).find("file:           sine.wfm\n"));

    // Not with --json, whichever comes first.
    for (const auto& line : {std::vector<std::string>{"info", "--table", "--json", "sine.wfm"},
                             std::vector<std::string>{"info", "--json", "sine.wfm", "--table"}}) {
        RunResult refused = runProgram(dir.path(), line);
        EXPECT_EQ(2, refused.status);
        EXPECT_EQ("", refused.out);
        EXPECT_EQ("veltrane info: '--json' and '--table' exclude each other\nTry 'veltrane info --help'.\n",
                  refused.err);
    }
}
