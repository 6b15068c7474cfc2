// SPDX-License-Identifier: Apache-2.0
// The piecewise-linear source (convert -t pwl) run by the built program:
// whole files of small records, the values against the .npy export of the
// same input as NumPy reads both (across blocks and threads), the comment
// line of an awkward name, the refusals, and ngspice simulating a circuit
// driven by a converted capture through XSPICE's filesource model.
#include <unistd.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"
#include "writers/output_kinds.h"

namespace {

constexpr const char* pythonProgram = "/usr/bin/python3";
constexpr const char* ngspiceProgram = "/usr/bin/ngspice";

bool haveNumpy()
{
    if (access(pythonProgram, X_OK) != 0)
        return false;
    TempDir dir;
    return runCommand(dir.path(), pythonProgram, {"-c", "import numpy"}).status == 0;
}

// Runs convert -t KIND with args in dir; expects it to succeed and say
// nothing.
void convertInto(const TempDir& dir, const char* kind, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"convert", "-t", kind};
    words.insert(words.end(), args.begin(), args.end());
    expectRun(runProgram(dir.path(), words), {0, "", ""});
}

// Holds the .pwl against the .npy of the same input (argv: the two files):
// a comment line giving the first time of the .npy, then one line per row,
// "TIME VALUE" with one space, the value the row's volts bit for bit and
// the time i x the time of line 1 (the interval) as a double. Prints the
// count of lines checked, then one line per difference.
const char* const npyCheck = R"(
import sys
import numpy as np
pwl_name, npy_name = sys.argv[1:3]
rows = np.load(npy_name)
with open(pwl_name, 'rb') as f:
    lines = f.read().split(b'\n')
problems = []
if lines[-1] != b'':
    problems.append('the last line has no line end')
head, lines = lines[0], lines[1:-1]
n = rows.shape[0]
if not head.startswith(b'* ') or b'\r' in head:
    problems.append('comment line %r' % head)
elif n and float(head.rsplit(b' at ', 1)[1][:-2]) != rows[0, 0]:
    problems.append('comment line %r for a first time of %r' % (head, rows[0, 0]))
if len(lines) != n:
    problems.append('%d lines for %d rows' % (len(lines), n))
else:
    pairs = [line.split(b' ') for line in lines]
    if any(len(p) != 2 for p in pairs):
        problems.append('a line that is not two numbers and one space')
    else:
        times = np.array([float(p[0]) for p in pairs])
        volts = np.array([float(p[1]) for p in pairs])
        interval = times[1] if n > 1 else 0.0
        if times.tobytes() != (np.arange(n, dtype=np.float64) * interval).tobytes():
            problems.append('times that are not i x %r' % interval)
        if volts.tobytes() != rows[:, 1].tobytes():
            problems.append('volts that differ from the .npy')
print('checked %d lines' % len(lines))
for p in problems:
    print(p)
)";

}  // namespace

// Whole files: the shortest text of each number, times i x the interval
// from 0 however the record's own time begins, the first time in the
// comment line.
TEST(PwlExport, WholeFilesOfSmallRecords)
{
    WfmSpec shortForm;
    shortForm.header = exampleHeader(6);
    shortForm.header.horzScalePerPoint = 0.25;
    shortForm.header.vertGain = 3200;  // 0.5 V a code
    shortForm.header.vertOffset = 0.25;
    // Samples with the extended form's one byte each, and times whose
    // products differ from a running sum of the interval (ten 0.1 s make
    // 0.9999999999999999 s, 10 x 0.1 s is 1 s).
    WfmSpec extended;
    extended.extended = true;
    extended.header = exampleHeader(11);
    extended.header.acqLength = 11;
    extended.header.acqCharge = 11;
    extended.header.acqTrigPos = 0.5;
    extended.header.horzScalePerPoint = 0.1;
    extended.header.vertGain = 12.5;  // 0.5 V a step of the byte
    WfmSpec empty;
    empty.header = exampleHeader(0);
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        std::string expected;
    };
    const Case cases[] = {
        {"short form", "run.wfm", buildWfm(shortForm, {0, 3, 0xFFFE, 7, 0x8000, 0x7FFF}),
         "* run.wfm: Ch1, first sample at -0.75 s\n"
         "0 0.25\n0.25 1.75\n0.5 -0.75\n0.75 3.75\n1 -16383.75\n1.25 16383.75\n"},
        {"extended form", "burst.wf1", buildWfm(extended, {0, 1, 0xFF, 2, 0xFE, 0x7F, 0x80, 3, 4, 5, 6}),
         "* burst.wf1: Ch1, first sample at -0.55 s\n"
         "0 0\n0.1 0.5\n0.2 -0.5\n0.30000000000000004 1\n0.4 -1\n0.5 63.5\n0.6000000000000001 -64\n"
         "0.7000000000000001 1.5\n0.8 2\n0.9 2.5\n1 3\n"},
        {"no samples", "none.wfm", buildWfm(empty, {}), "* none.wfm: Ch1, no samples\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file(c.name), c.file);
        convertInto(dir, "pwl", {c.name});
        const std::string name(c.name);
        EXPECT_EQ(c.expected, readFileText(dir.file(name.substr(0, name.find('.')) + ".pwl")));
    }
}

// The comment line is one line whatever the input's name holds: control
// characters and bytes that begin no UTF-8 sequence escaped as a message
// shows them, the rest as it is.
TEST(PwlExport, AnAwkwardNameStaysInItsCommentLine)
{
    WfmSpec spec;
    spec.header = exampleHeader(2);
    spec.header.horzScalePerPoint = 0.5;
    spec.header.vertGain = 3200;
    TempDir dir;
    const std::string name = "a\nb\r\xff\x1b\xc3\xa9.wfm";
    writeFileBytes(dir.file(name), buildWfm(spec, {2, 0xFFFF}));
    convertInto(dir, "pwl", {name, "-o", "run.pwl"});
    EXPECT_EQ("* a\\nb\\r\\xff\\x1b\xc3\xa9.wfm: Ch1, first sample at -0.5 s\n0 1\n0.5 -0.5\n",
              readFileText(dir.file("run.pwl")));
}

// The volts are those of the .npy export, and the times i x the interval,
// for every way the samples are stored, across the blocks of the loop, and
// on several threads as on one.
TEST(PwlExport, TheVoltsOfTheNpyExportAtTheTimesOfTheirIndex)
{
    if (!haveNumpy())
        GTEST_SKIP() << "NumPy is not installed";
    WfmSpec shortForm;
    shortForm.header = exampleHeader(20001);
    shortForm.header.vertOffset = 0.3;
    shortForm.header.vertPosDiv = -1.7;
    WfmSpec extended;
    extended.extended = true;
    extended.header = exampleHeader(1001);
    extended.header.acqLength = 1001;
    extended.header.acqCharge = 1001;
    extended.header.acqTrigPos = 0.25;
    extended.header.horzScalePerPoint = 3e-9;
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        std::uint32_t points;
        const char* threads;  // VELTRANE_THREADS
    };
    std::vector<Case> cases = {
        {"short form, several blocks", "long.wfm", buildWfm(shortForm, sineSamples(20001, false)), 20001, "1"},
        {"extended form", "burst.wf1", buildWfm(extended, sineSamples(1001, true)), 1001, "1"},
        {"ISF, one-byte samples", "one.isf", buildIsf(isfPreamble(333, false, false), sineSamples(333, true), false, false),
         333, "1"},
        {"ISF, two-byte samples", "two.isf", buildIsf(isfPreamble(300, true, false), sineSamples(300, false), true, false),
         300, "1"},
    };
#ifndef VELTRANE_TESTS_EMULATED
    // Large enough for the lines to be made on several threads.
    constexpr std::uint32_t largePoints = 1000003;
    WfmSpec large;
    large.header = exampleHeader(largePoints);
    large.header.horzScalePerPoint = 1.0 / 3;
    const Bytes largeFile = buildWfm(large, sineSamples(largePoints, false));
    cases.push_back({"a large record on one thread", "large.wfm", largeFile, largePoints, "1"});
    cases.push_back({"a large record on four threads", "large.wfm", largeFile, largePoints, "4"});
#endif
    std::string oneThread;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file(c.name), c.file);
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        {
            ThreadCount threads(c.threads);
            convertInto(dir, "pwl", {c.name});
        }
        convertInto(dir, "npy", {c.name});
        writeFileText(dir.file("check.py"), npyCheck);
        RunResult check = runCommand(dir.path(), pythonProgram, {"check.py", stem + ".pwl", stem + ".npy"});
        EXPECT_EQ(0, check.status) << check.err;
        EXPECT_EQ("checked " + std::to_string(c.points) + " lines\n", check.out);
        if (c.points > 1000000) {
            const std::string text = readFileText(dir.file(stem + ".pwl"));
            if (oneThread.empty())
                oneThread = text;
            else
                EXPECT_TRUE(text == oneThread) << "four threads wrote other bytes than one";
        }
    }
}

// A record whose times would not increase, or whose volts are not finite
// numbers, is refused before anything is written; --merge writes no .pwl.
TEST(PwlExport, RecordsASimulatorCannotTakeAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double secondsPerPoint;
        double vertGain;
        double vertOffset;
        std::string reason;
    };
    const Case cases[] = {
        {"interval 0", 0.0, 0.1, 0, "no increasing times for a sample interval of 0 s"},
        {"negative interval", -2.5e-7, 0.1, 0, "no increasing times for a sample interval of -2.5e-07 s"},
        {"NaN interval", nan, 0.1, 0, "no increasing times for a sample interval of nan s"},
        {"infinite interval", inf, 0.1, 0, "no increasing times for a sample interval of inf s"},
        {"times past the largest double", 1e308, 0.1, 0, "no finite times for 3 samples of 1e+308 s"},
        {"infinite gain", 1e-6, inf, 0, "no finite volts for the vertical gain, offset and position of the header"},
        {"NaN offset", 1e-6, 0.1, nan, "no finite volts for the vertical gain, offset and position of the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WfmSpec spec;
        spec.header = exampleHeader(3);
        spec.header.horzScalePerPoint = c.secondsPerPoint;
        spec.header.vertGain = c.vertGain;
        spec.header.vertOffset = c.vertOffset;
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), buildWfm(spec, {1, 2, 3}));
        expectRun(runProgram(dir.path(), {"convert", "-t", "pwl", "run.wfm"}),
                  {1, "", "veltrane: run.wfm: " + c.reason + "\n"});
        EXPECT_EQ(std::vector<std::string>{"run.wfm"}, listDir(dir.path()));
    }

    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(3);
    writeFileBytes(dir.file("a.wfm"), buildWfm(spec, {1, 2, 3}));
    writeFileBytes(dir.file("b.wfm"), buildWfm(spec, {4, 5, 6}));
    expectRun(runProgram(dir.path(), {"convert", "--merge", "-t", "pwl", "-o", "ab.pwl", "a.wfm", "b.wfm"}),
              {2, "",
               "veltrane convert: '--merge' does not write pwl files; it writes " + mergedKindList() +
                   "\nTry 'veltrane convert --help'.\n"});
    EXPECT_EQ(sortedNames({"a.wfm", "b.wfm"}), listDir(dir.path()));
}

// ngspice drives a resistor from the converted capture through the
// filesource model and measures the node: its maximum over the record and
// its average over a window are those of the record's straight lines
// between its points, within 1e-4 of the peak-to-peak (ngspice prints
// seven digits and integrates the average over its own time steps, of
// which the first past the window's end is its last).
TEST(PwlExport, NgspiceSimulatesACircuitDrivenByTheCapture)
{
    if (access(ngspiceProgram, X_OK) != 0)
        GTEST_SKIP() << "ngspice is not installed";
    // A few periods of a wave, its top held for three points so that the
    // simulator's time steps find it wherever they fall.
    std::vector<int> codes;
    for (int i = 0; i < 60; ++i)
        codes.push_back(static_cast<int>(std::lround(900 * std::sin(i * 0.37) + 250 * std::cos(i * 1.3))));
    for (int i = 21; i < 24; ++i)
        codes[static_cast<std::size_t>(i)] = 1400;
    const double voltsPerCode = 0.001;
    const double interval = 1e-6;
    TempDir dir;
    writeFileBytes(dir.file("capture.wfm"), recordOfCodes(codes, voltsPerCode, interval));
    convertInto(dir, "pwl", {"capture.wfm"});

    // The record's volts, its maximum, and the average of the straight
    // lines between the points of samples first..last.
    std::vector<double> volts;
    for (int code : codes)
        volts.push_back(code * voltsPerCode);
    double top = volts[0];
    double bottom = volts[0];
    for (double v : volts) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    const std::size_t first = 7;
    const std::size_t last = 41;
    double area = 0;
    for (std::size_t i = first; i < last; ++i)
        area += (volts[i] + volts[i + 1]) / 2;
    const double mean = area / static_cast<double>(last - first);

    const std::string stop = std::to_string(codes.size() - 1) + "e-6";
    writeFileText(dir.file("drive.cir"),
                  "a resistor driven by a converted capture\n"
                  "a1 %v([out]) src\n"
                  ".model src filesource (file=\"capture.pwl\" amploffset=[0] amplscale=[1] timeoffset=0 "
                  "timescale=1 timerelative=false amplstep=false)\n"
                  "r1 out 0 1k\n"
                  ".tran 0.01e-6 " + stop + "\n"
                  ".meas tran top MAX v(out) from=0 to=" + stop + "\n"
                  ".meas tran mean AVG v(out) from=" + std::to_string(first) + "e-6 to=" + std::to_string(last) +
                      "e-6\n"
                  ".end\n");
    RunResult run = runCommandWithin(dir.path(), {ngspiceProgram, "-b", "drive.cir"}, defaultDeadline());
    ASSERT_EQ(0, run.status) << run.out << run.err;
    const double tolerance = 1e-4 * (top - bottom);
    for (const auto& [measure, expected] : {std::pair<std::string, double>{"top", top}, {"mean", mean}}) {
        SCOPED_TRACE(measure);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.out, found, std::regex("\n" + measure + " += +(\\S+) ")))
            << run.out;
        EXPECT_NEAR(expected, std::stod(found[1]), tolerance) << found[0];
    }
}
