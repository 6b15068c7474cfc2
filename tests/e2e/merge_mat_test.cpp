// SPDX-License-Identifier: Apache-2.0
// `veltrane convert --merge -t mat` and `veltrane convert -t mat` through
// the built program. The merged file is read back by SciPy
// (scipy.io.loadmat) and GNU Octave (load) for two to four channels and
// held against each input's own .npy (time and volts bit for bit), .wav
// (codes) and .json (the header struct's fields); both readers write what
// they read in one text form, which must be the same. Then the outputs that
// cannot take the file, the size limit, and the single file's kind mat
// against the long option.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/mat_reading.h"
#include "writers/mat_writer.h"

namespace {

// One input: its file name and bytes.
struct Input {
    std::string name;
    Bytes file;
};

// A short-form file of the source whose samples differ from input to input
// (seed), its volts scaled by gain and moved by offset.
Input shortInput(const std::string& name, std::int16_t source, std::uint32_t points, int seed, double gain,
                 double offset)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    spec.header.sourceWfm = source;
    spec.header.vertGain = gain;
    spec.header.vertOffset = offset;
    std::vector<std::uint16_t> words;
    for (std::uint32_t k = 0; k < points; ++k)
        words.push_back(static_cast<std::uint16_t>(0x8000 + 0x1111 * (k + 1) * static_cast<std::uint32_t>(seed)));
    return {name, buildWfm(spec, words)};
}

// An extended-form file on the short form's time base.
Input extendedInput(const std::string& name, std::uint32_t points)
{
    WfmSpec spec;
    spec.extended = true;
    spec.header = exampleHeader(points);
    spec.header.acqLength = points;
    spec.header.acqTrigPos = 0.5;
    spec.header.acqCharge = 6;
    spec.header.acqState = -3;
    spec.header.sourceWfm = 108;
    return {name, buildWfm(spec, sineSamples(points, true))};
}

Input isfInput(const std::string& name, std::uint32_t points)
{
    return {name, buildIsf(isfPreamble(points, true, true), sineSamples(points, false), true, true)};
}

std::string stemOf(const std::string& name)
{
    return name.substr(0, name.rfind('.'));
}

// Holds out.mat against the .npy, .wav and .json of each input (argv: the
// expected channel names joined by '|', then each input's stem) and writes
// the SciPy dump to scipy.txt. Prints what it checked, then one line per
// difference.
const char* const scipyCheck = R"(
names, stems = sys.argv[1].split('|'), sys.argv[2:]
m, variables = load_and_dump('out.mat', 'scipy.txt')

problems = []
if variables != ['time', 'volts', 'codes', 'channels', 'header']:
    problems.append('variables %s' % variables)
k = len(stems)
n = np.load(stems[0] + '.npy').shape[0]
for name, shape in (('time', (n, 1)), ('volts', (n, k)), ('codes', (n, k)), ('channels', (1, k)), ('header', (1, k))):
    if m[name].shape != shape:
        problems.append('%s has shape %s' % (name, m[name].shape))
if m['codes'].dtype != np.int16:
    problems.append('codes are %s' % m['codes'].dtype)
docs = []
for j, stem in enumerate(stems):
    rows = np.load(stem + '.npy')
    if j == 0 and m['time'][:, 0].tobytes() != rows[:, 0].tobytes():
        problems.append('time differs from the first .npy')
    if m['volts'][:, j].tobytes() != rows[:, 1].tobytes():
        problems.append('volts column %d differs from %s.npy' % (j, stem))
    if [int(x) for x in m['codes'][:, j]] != wav_samples(stem + '.wav'):
        problems.append('codes column %d differ from %s.wav' % (j, stem))
    if text(m['channels'][0, j]) != names[j]:
        problems.append('channel %d is %r' % (j, text(m['channels'][0, j])))
    with open(stem + '.json') as f:
        docs.append(json.load(f))
fieldLists = [[key for key in doc if key not in described] for doc in docs]
union = max(fieldLists, key=len)
h = m['header']
if list(h.dtype.names) != union:
    problems.append('header fields %s' % (h.dtype.names,))
checked = 0
for j, (doc, fields) in enumerate(zip(docs, fieldLists)):
    for f in union:
        got = h[0, j][f]
        checked += 1
        if f not in fields:
            ok = got.dtype == np.float64 and got.shape == (0, 0)
            want = '[]'
        else:
            want = doc[f]
            ok = field_matches(want, got)
        if not ok:
            problems.append('header(%d).%s is %r, not %r' % (j + 1, f, got, want))
print('checked %d points of %d channels and %d fields' % (n, k, checked))
for p in problems:
    print(p)
)";

}  // namespace

TEST(MergeMat, EveryVariableReadBackBySciPyAndOctave)
{
    if (!haveScipy())
        GTEST_SKIP() << "SciPy is not installed: the reference dump needs it";
    const bool octaveThere = haveOctave();

    // Longer than a block of the merged run (16384 points), not a multiple
    // of it, and odd, so that three channels' codes need padding.
    constexpr std::uint32_t longPoints = 20001;
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        std::string names;               // the channels' names, joined by '|'
        std::string checked;             // what the SciPy check prints
        std::vector<std::string> lines;  // lines of the dump
    };
    const std::vector<Case> cases = {
        {"two sources",
         {shortInput("a.wfm", 107, 8, 1, 0.1, 0), shortInput("b.wfm", 108, 8, 3, 0.5, 0.25)},
         "Ch1|Ch2",
         "checked 8 points of 2 channels and 64 fields\n",
         {"variables: time volts codes channels header", "time double 8 1", "volts double 8 2", "codes int16 8 2",
          "channels cell 1 2\nchannels{1} char 1 3 Ch1\nchannels{2} char 1 3 Ch2", "header struct 1 2",
          "header(1).sourceWfm char 1 3 Ch1", "header(2).sourceWfm char 1 3 Ch2",
          "header(2).vertGain double 1 1\n3fe0000000000000", "header(2).vertOffset double 1 1\n3fd0000000000000"}},
        {"three kinds of file, the extended form's fields [] in the others",
         {shortInput("a.wfm", 111, 8, 5, 2.0, -1), extendedInput("b.wf1", 8), isfInput("c.isf", 8)},
         "Math1|Ch2|Ch1",
         "checked 8 points of 3 channels and 117 fields\n",
         {"volts double 8 3", "header struct 1 3", "header(1).acqLength double 0 0\nheader(1).acqZoom double 0 0",
          "header(2).acqLength uint32 1 1\n8", "header(2).acqState int16 1 1\n-3", "header(3).acqState double 0 0"}},
        {"three, several blocks",
         {shortInput("x.wfm", 107, longPoints, 1, 0.1, 0), shortInput("y.wfm", 108, longPoints, 2, 0.02, 0.5),
          shortInput("z.wfm", 109, longPoints, 7, 1.0, -2)},
         "Ch1|Ch2|Ch3",
         "checked 20001 points of 3 channels and 96 fields\n",
         {"time double 20001 1", "volts double 20001 3", "codes int16 20001 3"}},
        {"four, two of one source",
         {shortInput("run1.wfm", 107, 8, 1, 0.1, 0), shortInput("run2.wfm", 107, 8, 2, 0.02, 0),
          shortInput("m.wfm", 116, 8, 7, 0.1, 0), isfInput("i.isf", 8)},
         "Ch1 (run1)|Ch1 (run2)|Ref3|Ch1 (i)",
         "checked 8 points of 4 channels and 128 fields\n",
         {"channels cell 1 4\nchannels{1} char 1 10 Ch1 (run1)\nchannels{2} char 1 10 Ch1 (run2)\n"
          "channels{3} char 1 4 Ref3\nchannels{4} char 1 7 Ch1 (i)",
          "header struct 1 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> args = {"convert", "--merge", "-t", "mat", "-o", "out.mat"};
        std::vector<std::string> check = {c.names};
        for (const Input& input : c.inputs) {
            writeFileBytes(dir.file(input.name), input.file);
            args.push_back(input.name);
            check.push_back(stemOf(input.name));
            for (const char* kind : {"npy", "wav", "json"}) {
                RunResult one = runProgram(dir.path(), {"convert", "-t", kind, input.name});
                ASSERT_EQ(0, one.status) << kind << ": " << one.err;
            }
        }
        RunResult run = runProgram(dir.path(), args);
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ("", run.err);

        RunResult read = runScipyCheck(dir, scipyCheck, check);
        EXPECT_EQ(0, read.status) << read.err;
        EXPECT_EQ(c.checked, read.out);
        const std::string scipyDump = readFileText(dir.file("scipy.txt"));
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(scipyDump, line + "\n")) << line;

        if (!octaveThere)
            continue;
        RunResult loaded = runOctaveDump(dir, "out.mat", "octave.txt");
        EXPECT_EQ(0, loaded.status) << loaded.err;
        EXPECT_EQ(scipyDump, readFileText(dir.file("octave.txt")));
    }
    if (!octaveThere)
        GTEST_SKIP() << "GNU Octave is not installed: read by SciPy only";
}

TEST(MergeMat, OutputsThatCannotTakeTheFileAreRefusedBeforeAnyByte)
{
    struct Case {
        const char* what;
        const char* command;  // run by sh; VELTRANE stands for the program
        std::string message;
    };
    const std::string why = "a .mat file is written at the places of its variables: write it to a file\n";
    const Case cases[] = {
        {"merged, standard output that is a pipe",
         "{ VELTRANE convert --merge -t mat -o - a.wfm b.wfm 2>err; echo $? >status; } | cat >got",
         std::string("veltrane: -: cannot seek (") + std::strerror(ESPIPE) + "); " + why},
        {"merged, standard output opened to append",
         "VELTRANE convert --merge -t mat -o - a.wfm b.wfm 2>err >>got; echo $? >status",
         "veltrane: -: opened to append, so that every write goes to its end; " + why},
        {"one file, standard output that is a pipe",
         "{ VELTRANE convert -t mat -o - a.wfm 2>err; echo $? >status; } | cat >got",
         std::string("veltrane: -: cannot seek (") + std::strerror(ESPIPE) + "); " + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), readFileBytes(examplePath("sine.wfm")));
        writeFileBytes(dir.file("b.wfm"), readFileBytes(examplePath("sine.wfm")));
        writeFileText(dir.file("got"), "");
        RunResult run = runShell(dir, c.command);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("1\n", readFileText(dir.file("status")));
        EXPECT_EQ(c.message, readFileText(dir.file("err")));
        EXPECT_EQ("", readFileText(dir.file("got")));
    }
}

TEST(MergeMat, VoltsPastTheSizeLimitAreRefusedBeforeAnyByte)
{
    // The volts, 8 bytes a point of each channel, reach 2^31 - 1 bytes
    // first: matMostPoints points of all channels together.
    struct Case {
        std::uint32_t declared;  // by each input
        std::size_t inputs;
        bool refused;
    };
    const Case cases[] = {
        {matMostPoints / 2 + 1, 2, true},
        {matMostPoints / 4 + 1, 4, true},
        {matMostPoints / 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.declared) + " points of " + std::to_string(c.inputs) + " channels");
        TempDir dir;
        std::vector<std::string> args = {"convert", "--merge", "-t", "mat", "-o", "out.mat"};
        std::vector<std::string> files;
        for (std::size_t k = 0; k < c.inputs; ++k) {
            files.push_back("in" + std::to_string(k) + ".wfm");
            writeFileBytes(dir.file(files.back()), declaringFile(c.declared));
            args.push_back(files.back());
        }
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        const std::string limit = "too many samples for a .mat file: ";
        if (c.refused)
            EXPECT_EQ("veltrane: out.mat: " + limit + std::to_string(c.declared) + " points of " +
                          std::to_string(c.inputs) + " channels (at most 268435448 points of all channels together)\n",
                      run.err);
        else
            EXPECT_FALSE(contains(run.err, limit)) << run.err;  // taken, then the inputs end early
        EXPECT_EQ(files, listDir(dir.path()));
    }
}

TEST(MergeMat, TheKindMatOfOneFileWritesTheBytesOfTheLongOption)
{
    for (const char* example : {"sine.wfm", "burst.wf1", "capture.isf"}) {
        SCOPED_TRACE(example);
        TempDir dir;
        makeDirectory(dir.file("out"));
        writeFileBytes(dir.file(example), readFileBytes(examplePath(example)));
        const std::string stem = stemOf(example);
        RunResult classic = runProgram(dir.path(), {"--mat", example});
        ASSERT_EQ(0, classic.status) << classic.err;
        const Bytes expected = readFileBytes(dir.file(stem + ".mat"));
        ASSERT_GT(expected.size(), 128u);

        RunResult converted = runProgram(dir.path(), {"convert", "-t", "mat", "-o", "out/", example});
        ASSERT_EQ(0, converted.status) << converted.err;
        EXPECT_EQ("", converted.err);
        EXPECT_EQ(expected, readFileBytes(dir.file("out/" + stem + ".mat")));
        // Standard output that is a file takes it too.
        RunResult standard = runShell(dir, std::string("VELTRANE convert -t mat -o - ") + example + " >std.mat");
        ASSERT_EQ(0, standard.status) << standard.err;
        EXPECT_EQ(expected, readFileBytes(dir.file("std.mat")));
    }
}
