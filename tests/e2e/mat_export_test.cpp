// SPDX-License-Identifier: Apache-2.0
// The MATLAB/Octave export (--mat) run by the built program and read back
// by SciPy (scipy.io.loadmat) and GNU Octave (load): every variable and
// every field of the header struct. The .npy, .wav and .json outputs of
// the same input are the reference: time and volts bit for bit the .npy
// columns, codes the .wav samples, the header's fields the JSON members of
// those names. Both readers write what they read in one text form, which
// must be the same. Then the outputs that cannot seek, the size limit, and
// the kind mat of the convert path against the long option.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/file_conversion.h"
#include "core/kind_plan.h"
#include "support/harness.h"
#include "support/mat_reading.h"
#include "writers/mat_writer.h"

namespace {

// Holds the .mat against the .npy, .wav and .json of the same input and
// writes the SciPy dump (argv: the four files, then the dump's name).
// Prints the count of points and fields checked, then one line per
// difference.
const char* const scipyCheck = R"(
mat_name, npy_name, wav_name, json_name, dump_name = sys.argv[1:6]
m, names = load_and_dump(mat_name, dump_name)

problems = []
rows = np.load(npy_name)
n = rows.shape[0]
for name in ('time', 'volts', 'codes'):
    if m[name].shape != (n, 1):
        problems.append('%s has shape %s' % (name, m[name].shape))
if m['time'][:, 0].tobytes() != rows[:, 0].tobytes():
    problems.append('time differs from the .npy')
if m['volts'][:, 0].tobytes() != rows[:, 1].tobytes():
    problems.append('volts differs from the .npy')
if m['codes'].dtype != np.int16 or [int(x) for x in m['codes'][:, 0]] != wav_samples(wav_name):
    problems.append('codes differ from the .wav')
with open(json_name) as f:
    doc = json.load(f)
fields = [k for k in doc if k not in described]
h = m['header']
if h.shape != (1, 1) or list(h.dtype.names) != fields:
    problems.append('header fields %s' % (h.dtype.names,))
else:
    for f in fields:
        want, got = doc[f], h[0, 0][f]
        if not field_matches(want, got):
            problems.append('header.%s is %r, not %r' % (f, got, want))
if text(m['summary']) != doc['summary']:
    problems.append('summary %r' % text(m['summary']))
if text(m['source']) != doc['sourceWfm']['name']:
    problems.append('source %r' % text(m['source']))
print('checked %d points and %d fields' % (n, len(fields)))
for p in problems:
    print(p)
)";

// The 128 bytes that start the file: the text, no subsystem data, version
// 1 and the mark of little-endian numbers.
void expectFileHeader(const Bytes& file)
{
    ASSERT_GE(file.size(), 128u);
    const std::string text(file.begin(), file.begin() + 116);
    EXPECT_EQ(0u, text.find("MATLAB 5.0 MAT-file, written by VELTRANE ")) << text;
    EXPECT_EQ(text.find_last_not_of(' ') + 1, text.find(" - waveform file converter") + 26) << text;
    EXPECT_EQ(Bytes(8, 0), Bytes(file.begin() + 116, file.begin() + 124));
    EXPECT_EQ((Bytes{0x00, 0x01, 'I', 'M'}), Bytes(file.begin() + 124, file.begin() + 128));
}

}  // namespace

TEST(MatExport, EveryVariableReadBackBySciPyAndOctave)
{
    const bool scipy = haveScipy();
    const bool octaveThere = haveOctave();
    if (!scipy && !octaveThere)
        GTEST_SKIP() << "neither SciPy nor Octave is installed";
    if (!scipy)
        GTEST_SKIP() << "SciPy is not installed: the reference dump needs it";

    WfmSpec extended;
    extended.header = exampleHeader(10);
    extended.extended = true;
    extended.header.acqLength = 10;
    extended.header.acqCharge = 10;
    extended.header.acqTrigPos = 0.125;
    extended.header.acqState = -3;
    WfmSpec empty;
    empty.header = exampleHeader(0);
    // Longer than the writer's blocks of samples, not a multiple of them,
    // and with an odd count so that the codes need padding.
    constexpr std::uint32_t longPoints = 20001;
    WfmSpec longSpec;
    longSpec.header = exampleHeader(longPoints);

    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        std::string checked;             // what the SciPy check prints
        std::vector<std::string> lines;  // lines of the dump
    };
    const std::vector<Case> cases = {
        {"short form, awkward doubles and codes", "run.wfm", awkwardWfmFile(),
         "checked 37 points and 32 fields\n",
         {"variables: time volts codes header summary source", "time double 37 1", "volts double 37 1",
          "codes int16 37 1\n-32768\n-30997", "header struct 1 1", "header.vertPos double 1 1\n8000000000000000",
          "header.horzPos double 1 1\n0000000000000001", "header.duration double 1 1\n7ff8000000000000",
          "header.lineWidth double 1 1\n7ff0000000000000", "header.horzZoom double 1 1\nfff0000000000000",
          "header.vertGain double 1 1\n3fd5555555555555", "header.recordLength uint32 1 1\n37",
          "header.trigPos int16 1 1\n-32768", "header.realPointOffset int16 1 1\n32767",
          "header.sourceWfm char 1 3 Ch1", "header.vertCpl char 1 11 DC coupling", "source char 1 3 Ch1"}},
        {"short form, several blocks", "long.wfm", buildWfm(longSpec, sineSamples(longPoints, false)),
         "checked 20001 points and 32 fields\n", {"time double 20001 1", "codes int16 20001 1"}},
        {"extended form", "burst.wf1", buildWfm(extended, sineSamples(10, true)), "checked 10 points and 39 fields\n",
         {"header.acqLength uint32 1 1\n10", "header.acqTrigPos double 1 1\n3fc0000000000000",
          "header.acqState int16 1 1\n-3", "codes int16 10 1"}},
        {"ISF, two-byte samples", "two.isf", buildIsf(isfPreamble(300, true, true), sineSamples(300, false), true, true),
         "checked 300 points and 32 fields\n", {"time double 300 1", "header.sourceWfm char 1 3 Ch1"}},
        {"ISF, one-byte samples", "one.isf", buildIsf(isfPreamble(25, false, false), sineSamples(25, true), false, false),
         "checked 25 points and 32 fields\n", {"codes int16 25 1"}},
        {"no points", "none.wfm", buildWfm(empty, {}), "checked 0 points and 32 fields\n",
         {"time double 0 1\nvolts double 0 1\ncodes int16 0 1\nheader struct 1 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file(c.name), c.file);
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        const bool isf = contains(c.name, ".isf");
        for (const char* kind : {"--mat", "--npy", "--wav", "--json"}) {
            RunResult run = runProgram(dir.path(), {kind, c.name});
            ASSERT_EQ(0, run.status) << kind << ": " << run.err;
            EXPECT_EQ(std::string(isf ? "Creating2 " : "Creating ") + stem + "." + (kind + 2) + "\n", run.err);
        }
        const std::string mat = stem + ".mat";
        expectFileHeader(readFileBytes(dir.file(mat)));

        RunResult check =
            runScipyCheck(dir, scipyCheck, {mat, stem + ".npy", stem + ".wav", stem + ".json", "scipy.txt"});
        EXPECT_EQ(0, check.status) << check.err;
        EXPECT_EQ(c.checked, check.out);
        const std::string scipyDump = readFileText(dir.file("scipy.txt"));
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(scipyDump, line + "\n")) << line;

        if (!octaveThere)
            continue;  // SciPy alone has read it
        RunResult read = runOctaveDump(dir, mat, "octave.txt");
        EXPECT_EQ(0, read.status) << read.err;
        EXPECT_EQ(scipyDump, readFileText(dir.file("octave.txt")));
    }
    if (!octaveThere)
        GTEST_SKIP() << "GNU Octave is not installed: read by SciPy only";
}

TEST(MatExport, AnOutputThatCannotSeekIsRefusedBeforeAnyByte)
{
    struct Case {
        const char* what;
        bool fifo;            // run.mat a named pipe; otherwise a link to standard output
        const char* command;  // run by sh; VELTRANE stands for the program
        std::string reason;
    };
    const std::string why = "; a .mat file is written at the places of its variables: write it to a file\n";
    const Case cases[] = {
        {"standard output that is a pipe", false, "{ VELTRANE --mat run.wfm 2>err; echo $? >status; } | cat >got",
         std::string("cannot seek (") + std::strerror(ESPIPE) + ")"},
        {"standard output opened to append", false, "VELTRANE --mat run.wfm 2>err >>got; echo $? >status",
         "opened to append, so that every write goes to its end"},
        {"a named pipe", true, "cat run.mat >got & VELTRANE --mat run.wfm 2>err; echo $? >status; wait",
         std::string("cannot seek (") + std::strerror(ESPIPE) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), readFileBytes(examplePath("sine.wfm")));
        writeFileText(dir.file("got"), "");
        if (c.fifo) {
            ASSERT_EQ(0, mkfifo(dir.file("run.mat").c_str(), 0600));
        } else {
            ASSERT_EQ(0, symlink("/dev/stdout", dir.file("run.mat").c_str()));
        }
        RunResult run = runShell(dir, c.command);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("1\n", readFileText(dir.file("status")));
        EXPECT_EQ("Creating run.mat\nveltrane: run.mat: " + c.reason + why, readFileText(dir.file("err")));
        EXPECT_EQ("", readFileText(dir.file("got")));
    }
}

TEST(MatExport, ARecordPastTheSizeLimitIsRefusedBeforeAnyByte)
{
    // The time and volts variables reach 2^31 - 1 bytes first: 56 bytes of
    // their own and 8 a point.
    ASSERT_EQ(268435448u, matMostPoints);
    struct Case {
        std::uint32_t declared;
        bool refused;
    };
    const Case cases[] = {{matMostPoints + 1, true}, {4294967295u, true}, {matMostPoints, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), declaringFile(c.declared));
        RunResult run = runProgram(dir.path(), {"--mat", "run.wfm"});
        EXPECT_EQ(1, run.status);
        if (c.refused) {
            EXPECT_EQ("veltrane: run.wfm: too many samples for a .mat file: " + std::to_string(c.declared) +
                          " (at most 268435448)\nError Converting run.wfm\n",
                      run.err);
        } else {
            // Taken: the output is begun, then the input ends early.
            EXPECT_EQ(0u, run.err.find("Creating run.mat\n")) << run.err;
            EXPECT_FALSE(contains(run.err, "too many samples")) << run.err;
        }
        EXPECT_EQ(std::vector<std::string>{"run.wfm"}, listDir(dir.path()));
    }
}

TEST(MatExport, TheKindMatWritesTheBytesOfTheLongOption)
{
    for (const char* example : {"sine.wfm", "burst.wf1", "capture.isf"}) {
        SCOPED_TRACE(example);
        TempDir dir;
        makeDirectory(dir.file("out"));
        writeFileBytes(dir.file(example), readFileBytes(examplePath(example)));
        RunResult run = runProgram(dir.path(), {"--mat", example});
        ASSERT_EQ(0, run.status) << run.err;
        const std::string stem = std::string(example).substr(0, std::string(example).find('.'));

        KindPlan plan;
        ASSERT_EQ("", planKind(*outputKindNamed("mat"), FormOptions{}, plan));
        ASSERT_EQ(std::string("mat"), outputKindOfName("x.MAT")->name);
        RunFiles files;
        FileOutcome outcome = convertFile({dir.file(example), dir.file("out/" + stem + ".mat")}, plan, false, files);
        EXPECT_EQ(FileOutcome::What::converted, outcome.what) << outcome.reason;
        const Bytes written = readFileBytes(dir.file(stem + ".mat"));
        EXPECT_EQ(written, readFileBytes(dir.file("out/" + stem + ".mat")));
        expectFileHeader(written);
    }
}
