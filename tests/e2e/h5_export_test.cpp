// SPDX-License-Identifier: Apache-2.0
// `veltrane convert -t h5` and `convert --merge -t h5` through the built
// program, read back by h5py, xarray (through h5netcdf), h5dump and GNU
// Octave's load. The .npy, .wav and .json of the same inputs are the
// reference: time and volts bit for bit the .npy columns, codes the .wav
// samples, the root's attributes the JSON members of their names. Then
// the same bytes from the conversion code called in this process, a cut
// input, a full disk, and the outputs that are no named regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/file_conversion.h"
#include "core/kind_plan.h"
#include "support/child_process.h"
#include "support/harness.h"
#include "support/mat_reading.h"

namespace {

// An absolute path, because access() in haveReaders() does not search PATH as a shell would.
constexpr const char* h5dumpProgram = "/usr/bin/h5dump";

// Holds the .h5 against the .npy, .wav and .json of the same input or
// inputs (argv: the four files, then the name of the reference dump that
// Octave's is held against). Prints the count of points and fields
// checked, then one line per difference.
const char* const check = R"(
import json, struct, sys, wave
import numpy as np
import h5py
import xarray as xr

h5_name, npy_name, wav_name, json_name, dump_name = sys.argv[1:6]
problems = []
with open(json_name) as f:
    doc = json.load(f)
merged = 'channels' in doc
channels = doc['channels'] if merged else [doc]
k = len(channels)
rows = np.load(npy_name)
n = rows.shape[0]
w = wave.open(wav_name, 'rb')
samples = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2')
want = {'time': rows[:, 0].astype('<f8'),
        'volts': (rows[:, 1:] if merged else rows[:, 1]).astype('<f8'),
        'codes': samples.reshape(n, k) if merged else samples}
names = [c['name'] for c in channels] if merged else []

described = {'name', 'input', 'kind', 'summary', 'points', 'secondsPerPoint', 'firstPointTime', 'lastPointTime',
             'voltsPerDivision', 'checksum'}
fields = [m for m in channels[0] if m not in described and all(m in c for c in channels)]

def one_matches(want, got):
    if isinstance(want, dict):
        return isinstance(got, bytes) and got.decode() == want['name']
    got = np.asarray(got)
    if isinstance(want, int):
        return got.dtype.kind in 'iu' and int(got) == want
    if want is None:
        return got.dtype == np.float64 and not np.isfinite(got)
    return got.dtype == np.float64 and got.tobytes() == struct.pack('<d', want)

def matches(wanted, got):
    if not merged:
        return one_matches(wanted[0], got)
    return np.shape(got) == (k,) and all(one_matches(x, y) for x, y in zip(wanted, got))

def texts(v):
    return [x.decode() for x in np.atleast_1d(v)]

def fixed_text(where, tid, cset):
    if (tid.get_class() != h5py.h5t.STRING or tid.is_variable_str() or tid.get_strpad() != h5py.h5t.STR_NULLPAD
            or tid.get_cset() != cset):
        problems.append('%s is no fixed-length NUL-padded string of its set' % where)

f = h5py.File(h5_name, 'r')
datasets = ['channel', 'codes', 'time', 'volts'] if merged else ['codes', 'time', 'volts']
if sorted(f.keys()) != datasets:
    problems.append('datasets %s' % sorted(f.keys()))
for name, dtype in (('time', '<f8'), ('volts', '<f8'), ('codes', '<i2')):
    got = f[name][()]
    if got.dtype != np.dtype(dtype) or got.shape != want[name].shape:
        problems.append('%s is %s %s' % (name, got.dtype, got.shape))
    elif got.tobytes() != want[name].tobytes():
        problems.append('%s differs' % name)
for obj in [f] + [f[d] for d in datasets]:
    if h5py.h5g.get_objinfo(f.id, ('.' + obj.name).encode()).mtime != 0:
        problems.append('%s records its times' % obj.name)
    for a in set(obj.attrs) - {'CLASS', 'NAME'}:  # the dimension scales' own, of the library
        tid = h5py.h5a.open(obj.id, a.encode()).get_type()
        if tid.get_class() == h5py.h5t.STRING:
            fixed_text('%s.%s' % (obj.name, a), tid, h5py.h5t.CSET_UTF8)
if merged:
    fixed_text('/channel', f['channel'].id.get_type(), h5py.h5t.CSET_ASCII)
    if texts(f['channel'][()]) != names or texts(f['channel'].attrs['_Encoding']) != ['utf-8']:
        problems.append('channel %s' % f['channel'][()])

if sorted(f.attrs) != sorted(fields + ['summary', 'source']):
    problems.append('attributes %s' % sorted(f.attrs))
else:
    for m in fields:
        if not matches([c[m] for c in channels], f.attrs[m]):
            problems.append('%s is %r' % (m, f.attrs[m]))
if texts(f.attrs['summary']) != [c['summary'] for c in channels]:
    problems.append('summary %r' % f.attrs['summary'])
if texts(f.attrs['source']) != [c['sourceWfm']['name'] for c in channels]:
    problems.append('source %r' % f.attrs['source'])
if texts(f['time'].attrs['units']) != ['s'] or texts(f['volts'].attrs['units']) != [channels[0]['vertUnit']['name']]:
    problems.append('units')
if texts(f['time'].attrs['CLASS']) != ['DIMENSION_SCALE']:
    problems.append('time is no dimension scale')
for name in ('volts', 'codes'):
    scales = [[s.name for s in f[name].dims[i].values()] for i in range(f[name].ndim)]
    if scales != ([['/time'], ['/channel']] if merged else [['/time']]):
        problems.append('%s over %s' % (name, scales))
codes = f['codes']
shared = 'scale_factor' in codes.attrs
if shared != (not merged or len({(c['vertGain'], c['vertOffset'], c['vertPosDiv']) for c in channels}) == 1):
    problems.append('scale_factor where it should not be, or missing')
if shared:
    volts = codes[()] * codes.attrs['scale_factor'] + codes.attrs['add_offset']
    finite = np.isfinite(want['volts'])
    if not np.allclose(volts[finite], want['volts'][finite], rtol=1e-12, atol=1e-12):
        problems.append('codes x scale_factor + add_offset are not the volts')

ds = xr.open_dataset(h5_name, engine='h5netcdf')
dims = ('time', 'channel') if merged else ('time',)
if sorted(ds.data_vars) != ['codes', 'volts'] or ds.volts.dims != dims or ds.codes.dims != dims:
    problems.append('xarray: %s' % ds)
if ds.time.dtype != np.float64 or ds.time.values.tobytes() != want['time'].tobytes():
    problems.append('xarray: time')
if ds.volts.values.tobytes() != want['volts'].tobytes():
    problems.append('xarray: volts')
if merged and list(ds.channel.values) != names:
    problems.append('xarray: channel %s' % ds.channel.values)
if any(isinstance(v, bytes) or (isinstance(v, list) and isinstance(v[0], bytes)) for v in ds.attrs.values()):
    problems.append('xarray: attributes of bytes')
summaries = [c['summary'] for c in channels]
if (list(ds.attrs['summary']) if merged else [ds.attrs['summary']]) != summaries:
    problems.append('xarray: summary %r' % ds.attrs['summary'])
raw = xr.open_dataset(h5_name, engine='h5netcdf', mask_and_scale=False)
if raw.codes.dtype != np.int16 or raw.codes.values.tobytes() != want['codes'].tobytes():
    problems.append('xarray: codes')
if shared and not np.allclose(ds.codes.values[finite], want['volts'][finite], rtol=1e-12, atol=1e-12):
    problems.append('xarray: decoded codes')

out = ['channel char'] + names if merged else []
out.append('codes int16 %d' % want['codes'].size)
out += [str(int(x)) for x in want['codes'].ravel()]
for name in ('time', 'volts'):
    out.append('%s double %d' % (name, want[name].size))
    out += [struct.pack('>d', x).hex() for x in want[name].ravel()]
with open(dump_name, 'w') as d:
    d.write('\n'.join(out) + '\n')
print('checked %d points and %d fields' % (n, len(fields)))
for p in problems:
    print(p)
)";

// GNU Octave's load reads h5File and writes each variable, in the order of
// their names, as "NAME CLASS COUNT" and its values a line each (doubles as
// the hex of their bits), a char matrix as "NAME char" and its rows.
const char* const octaveDump = R"(
s = load(h5File);
names = sort(fieldnames(s));
out = fopen(dumpFile, 'w');
for i = 1:numel(names)
  v = s.(names{i});
  if ischar(v)
    fprintf(out, '%s char\n', names{i});
    for r = 1:rows(v)
      fprintf(out, '%s\n', deblank(v(r, :)));
    end
  else
    fprintf(out, '%s %s %d\n', names{i}, class(v), numel(v));
    if numel(v) > 0
      if isa(v, 'double')
        h = num2hex(v(:));
        for j = 1:rows(h)
          fprintf(out, '%s\n', h(j, :));
        end
      else
        fprintf(out, '%d\n', v(:));
      end
    end
  end
end
fclose(out);
)";

// Octave is left out of this condition on purpose of scope: expectReadBack() drops its Octave part
// by itself, while the lack of Python, its packages or h5dump skips the whole test.
bool haveReaders()
{
    if (access(pythonProgram, X_OK) != 0 || access(h5dumpProgram, X_OK) != 0)
        return false;
    TempDir dir;
    return runCommand(dir.path(), pythonProgram, {"-c", "import numpy, h5py, xarray, h5netcdf"}).status == 0;
}

// Checks out.h5 in dir against ref.npy, ref.wav and ref.json; then Octave's
// dump of it against the reference, and h5dump's account of its layout.
void expectReadBack(const TempDir& dir, const std::string& checked)
{
    // The script does more than compare: it also writes want.txt, the dump that Octave's is held
    // against below. It therefore has to run before the Octave part, and in the same folder.
    writeFileText(dir.file("check.py"), check);
    RunResult run = runCommand(dir.path(), pythonProgram,
                               {"check.py", "out.h5", "ref.npy", "ref.wav", "ref.json", "want.txt"});
    EXPECT_EQ(0, run.status) << run.err;
    // The script prints the counts first and then a line for each difference, and exits with 0
    // either way. Equality with the counts line alone thus means no difference, and a failure
    // shows the differences in the test's output.
    EXPECT_EQ(checked, run.out);

    // With -H h5dump prints the structure without the data, and -p adds the storage properties:
    // chunking, filters and the like. The Python check does not look at those.
    RunResult layout = runCommand(dir.path(), h5dumpProgram, {"-p", "-H", "out.h5"});
    EXPECT_EQ(0, layout.status) << layout.err;
    const std::size_t codes = layout.out.find("DATASET \"codes\"");
    const std::size_t time = layout.out.find("DATASET \"time\"");
    // These assertions guard the substr() below, which throws when its start is npos. Being in a
    // helper, a failed one returns from expectReadBack() alone, and the calling test goes on.
    ASSERT_NE(std::string::npos, codes) << layout.out;
    ASSERT_NE(std::string::npos, time) << layout.out;
    // h5dump lists the datasets by name, so "codes" comes before "time" with nothing between them,
    // merged or not. The cut keeps the filters of another dataset from passing for those of codes.
    const std::string codesPart = layout.out.substr(codes, time - codes);
    // Matches a dataset whose current and maximum size are both 0, which is the case of an input
    // without points.
    const bool empty = contains(layout.out, "DATASPACE  SIMPLE { ( 0 ) / ( 0 ) }");
    // With points, all four texts must be there. Without points the expected value is true for the
    // type alone, so the other three must be absent: an empty dataset is neither chunked nor
    // filtered, and a "CHUNKED" in it fails the test.
    for (const char* part : {"H5T_STD_I16LE", "CHUNKED", "SHUFFLE", "COMPRESSION DEFLATE { LEVEL 1 }"})
        EXPECT_EQ(!empty || std::string(part) == "H5T_STD_I16LE", contains(codesPart, part)) << part << codesPart;
    // The Python check takes an integer attribute of any width and sign as long as the value
    // agrees. The stored type is pinned here, by one attribute: unsigned, 32 bits, little-endian.
    EXPECT_TRUE(contains(layout.out, "ATTRIBUTE \"recordLength\" {\n      DATATYPE  H5T_STD_U32LE")) << layout.out;

    if (!haveOctave())
        return;
    writeFileText(dir.file("dump.m"), octaveDump);
    // The two names are set before source() runs the script, which reads them as variables. --norc
    // keeps the startup files of the host and the user from changing the result.
    RunResult octave = runCommand(dir.path(), octaveProgram,
                                  {"--no-gui", "--norc", "--eval",
                                   "h5File = 'out.h5'; dumpFile = 'octave.txt'; source('dump.m');"});
    EXPECT_EQ(0, octave.status) << octave.err;
    // Both dumps give doubles as the hex of their bits, so the comparison is exact and works for
    // NaN too. Octave's load reverses the dimensions of a dataset, so its v(:) walks a merged one
    // in the same order as the script's row by row ravel().
    EXPECT_EQ(readFileText(dir.file("want.txt")), readFileText(dir.file("octave.txt")));
}

// An input of a merge: the name it gets in the test's folder and on the command line, and the
// bytes to write there.
struct Input {
    std::string name;
    Bytes file;
};

Input shortInput(const std::string& name, std::uint32_t points, double gain, int seed)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    // Set after the header is assigned, since that assignment replaces every field.
    spec.header.vertGain = gain;
    std::vector<std::uint16_t> words;
    // The words climb in steps of 0x1111 times the seed, and the cast keeps the low 16 bits. With
    // seed 1 the first is 0x9111 and the seventh 0xF777; the eighth would be 0x10888 and becomes
    // 0x0888. Seed 3 starts at 0xB333, so channels of different seeds can't be swapped unnoticed.
    for (std::uint32_t k = 0; k < points; ++k)
        words.push_back(static_cast<std::uint16_t>(0x8000 + 0x1111 * (k + 1) * static_cast<std::uint32_t>(seed)));
    return {name, buildWfm(spec, words)};
}

}  // namespace

TEST(H5Export, EveryValueAndAttributeReadBackByEachReader)
{
    if (!haveReaders())
        GTEST_SKIP() << "h5py, xarray with h5netcdf, or h5dump is not installed";
    WfmSpec extended;
    extended.header = exampleHeader(10);
    extended.extended = true;
    // These fields must follow the assignment of the header, which would overwrite them. The
    // length agrees with the 10 points, and the negative state makes a signed attribute read back
    // as unsigned show up.
    extended.header.acqLength = 10;
    extended.header.acqCharge = 10;
    extended.header.acqTrigPos = 0.125;
    extended.header.acqState = -3;
    WfmSpec empty;
    empty.header = exampleHeader(0);
    // More than one chunk of the datasets (65536 rows), and not a multiple.
    constexpr std::uint32_t longPoints = 140001;
    // 140001 is 2 × 65536 + 8929, so each dataset takes three chunks and the last is partly
    // filled.
    WfmSpec longSpec;
    longSpec.header = exampleHeader(longPoints);

    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        std::string checked;  // what the check prints
    };
    // The number of fields is what the script counts in the JSON export: the members common to all
    // channels, less the descriptive ones it lists. A new header member in the export changes
    // these texts: 32 for the short form and ISF, 39 for the extended form.
    const std::vector<Case> cases = {
        {"short form, awkward doubles and codes", "run.wfm", awkwardWfmFile(),
         "checked 37 points and 32 fields\n"},
        {"short form, several chunks", "long.wfm", buildWfm(longSpec, sineSamples(longPoints, false)),
         "checked 140001 points and 32 fields\n"},
        {"extended form", "burst.wf1", buildWfm(extended, sineSamples(10, true)), "checked 10 points and 39 fields\n"},
        {"ISF, two-byte samples", "two.isf", buildIsf(isfPreamble(300, true, true), sineSamples(300, false), true, true),
         "checked 300 points and 32 fields\n"},
        {"ISF, one-byte samples", "one.isf", buildIsf(isfPreamble(25, false, false), sineSamples(25, true), false, false),
         "checked 25 points and 32 fields\n"},
        {"no points", "none.wfm", buildWfm(empty, {}), "checked 0 points and 32 fields\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file(c.name), c.file);
        for (const char* kind : {"h5", "npy", "wav", "json"}) {
            // expectReadBack() and its script expect exactly these names: out.h5 for the file
            // under test, and ref.npy, ref.wav and ref.json for the references.
            const std::string out = std::string(kind) == "h5" ? "out.h5" : std::string("ref.") + kind;
            RunResult run = runProgram(dir.path(), {"convert", "-q", "-t", kind, "-o", out, c.name});
            // Stops here because a reference that was not written would surface later as a Python
            // error that hides the cause.
            ASSERT_EQ(0, run.status) << kind << ": " << run.err;
            EXPECT_EQ("", run.err);
        }
        expectReadBack(dir, c.checked);

        // The conversion code in this process (as the library and the
        // module call it) writes the same bytes: nothing of the time or
        // the process is in the file.
        KindPlan plan;
        // An empty text means the plan was made. The conversion below depends on it, so a refusal
        // ends the test.
        ASSERT_EQ("", planKind(*outputKindNamed("h5"), FormOptions{}, plan));
        RunFiles files;
        // The input is named here by its path in the test's folder, and by its bare name in the
        // run above. Equal bytes therefore also show that the folder does not get into the file.
        FileOutcome outcome = convertFile({dir.file(c.name), dir.file("again.h5")}, plan, false, files);
        EXPECT_EQ(FileOutcome::What::converted, outcome.what) << outcome.reason;
        // Compared inside EXPECT_TRUE so that a failure does not print both files byte by byte, as
        // EXPECT_EQ would try to.
        EXPECT_TRUE(readFileBytes(dir.file("out.h5")) == readFileBytes(dir.file("again.h5")));
    }
}

TEST(H5Export, MergedChannelsOverTimeAndChannel)
{
    if (!haveReaders())
        GTEST_SKIP() << "h5py, xarray with h5netcdf, or h5dump is not installed";
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        std::string checked;
    };
    // With equal gains the codes carry one scale_factor, and the script demands it. With 0.5, 2.0
    // and 0.25 no single factor turns the codes into volts, and the script demands that it be
    // absent. The points count rows and not samples: 70000 for two channels of 70000 each, which
    // also takes a second chunk of 4464 rows.
    const std::vector<Case> cases = {
        {"one scale", {shortInput("a.wfm", 70000, 0.5, 1), shortInput("b.wfm", 70000, 0.5, 3)},
         "checked 70000 points and 32 fields\n"},
        {"a scale of each channel's own",
         {shortInput("a.wfm", 50, 0.5, 1), shortInput("b.wfm", 50, 2.0, 3), shortInput("c.wfm", 50, 0.25, 5)},
         "checked 50 points and 32 fields\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> names;
        for (const Input& in : c.inputs) {
            writeFileBytes(dir.file(in.name), in.file);
            // The order of the names is the order on the command line. All runs below use this
            // same list, so the columns of the references stand in the same order as the channels
            // of the HDF5 file.
            names.push_back(in.name);
        }
        for (const char* kind : {"h5", "npy", "wav", "json"}) {
            const std::string out = std::string(kind) == "h5" ? "out.h5" : std::string("ref.") + kind;
            std::vector<std::string> args = {"convert", "--merge", "-t", kind, "-o", out};
            args.insert(args.end(), names.begin(), names.end());
            RunResult run = runProgram(dir.path(), args);
            ASSERT_EQ(0, run.status) << kind << ": " << run.err;
            EXPECT_EQ("", run.err);
        }
        expectReadBack(dir, c.checked);
        // A second process with the same inputs and another output name has to write the same
        // bytes, so neither the run nor the name of the output leaves a trace in the file.
        std::vector<std::string> args = {"convert", "--merge", "-t", "h5", "-o", "again.h5"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_EQ(0, runProgram(dir.path(), args).status);
        EXPECT_TRUE(readFileBytes(dir.file("out.h5")) == readFileBytes(dir.file("again.h5")));
    }
}

// A file cut inside its samples fails and leaves nothing; an output that
// exists is kept, also when replacing it was asked.
TEST(H5Export, ACutInputFailsAndLeavesNothing)
{
    TempDir dir;
    Bytes whole = sineWfmFile(2000);
    writeFileBytes(dir.file("good.wfm"), whole);
    // good.wfm is already written, so the same buffer can be cut for the failing input.
    whole.resize(whole.size() / 2);
    writeFileBytes(dir.file("cut.wfm"), whole);
    writeFileText(dir.file("kept.h5"), "kept\n");
    RunResult run = runProgram(dir.path(), {"convert", "-t", "h5", "cut.wfm"});
    EXPECT_EQ(1, run.status);
    // Fewer than 1000 of the 2000 samples are left, because the half that is kept also holds the
    // header.
    EXPECT_EQ("veltrane: cut.wfm: the file ends after 964 of 2000 samples\n", run.err);
    ASSERT_EQ(0, runProgram(dir.path(), {"convert", "-t", "h5", "good.wfm"}).status);
    // Without -o the output takes the input's name with the new extension. good.h5 is there and
    // cut.h5 is not, nor any other file from the failed run.
    EXPECT_EQ(sortedNames({"cut.wfm", "good.h5", "good.wfm", "kept.h5"}), listDir(dir.path()));
    // The first line asks for the replacement but has an input that fails, so the old file may not
    // be touched until the conversion has succeeded. The second has a good input but no -f, so the
    // existing file is skipped.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "-f", "-t", "h5", "-o", "kept.h5", "cut.wfm"},
          std::vector<std::string>{"convert", "-t", "h5", "-o", "kept.h5", "good.wfm"}}) {
        SCOPED_TRACE(commandText(args));
        // The two lines give different messages, a failure and a skip, so the test asks just that
        // something was said.
        EXPECT_NE("", runProgram(dir.path(), args).err);
        EXPECT_EQ("kept\n", readFileText(dir.file("kept.h5")));
        EXPECT_EQ(sortedNames({"cut.wfm", "good.h5", "good.wfm", "kept.h5"}), listDir(dir.path()));
    }
}

// The limit falls in the file's first bytes, in its middle, and on its
// last byte: the write failure of a full disk, and nothing left (an
// existing output keeps its bytes and mode). A limit of the whole file's
// size lets the same run write the same bytes.
TEST(H5Export, AFullDiskIsTheWriteFailureAndLeavesNothing)
{
    TempDir reference;
    writeFileBytes(reference.file("run.wfm"), sineWfmFile(100000));
    ASSERT_EQ(0, runProgram(reference.path(), {"convert", "-t", "h5", "run.wfm"}).status);
    const Bytes written = readFileBytes(reference.file("run.h5"));
    // Signed and of the same type as the literal 200LL, as the braced list of limits below needs
    // one type for all its values.
    const auto size = static_cast<long long>(written.size());
    for (long long limit : {200LL, size / 2, size - 1, size}) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(size) +
                         (existing ? ", existing output" : ""));
            TempDir dir;
            writeFileBytes(dir.file("run.wfm"), readFileBytes(reference.file("run.wfm")));
            if (existing) {
                writeFileText(dir.file("run.h5"), "kept\n");
                // The mode is set explicitly so that it does not depend on the umask, and can be
                // compared exactly after the failure.
                ASSERT_EQ(0, chmod(dir.file("run.h5").c_str(), 0640));
            }
            ChildSetup setup;
            // The limit applies to the child alone; the test's own writes into the same folder are
            // not held to it.
            setup.fileSizeLimit = limit;
            RunResult run = runProgramWith(dir.path(), {"convert", "-f", "-t", "h5", "run.wfm"}, setup);
            EXPECT_EQ("", run.out);
            // run.h5 is missing in one combination only, a failure with no earlier output. With
            // limit 200 the folder holds run.wfm alone, or both files if run.h5 existed before. As
            // the list is exact, a partial file under another name would fail it too.
            EXPECT_EQ(limit < size && !existing ? std::vector<std::string>{"run.wfm"} : sortedNames({"run.h5", "run.wfm"}),
                      listDir(dir.path()));
            // The boundary case: a file of exactly the limit's size fits. Success here also means
            // that the file does not grow beyond its final size at any time while it is written.
            if (limit == size) {
                EXPECT_EQ(0, run.status) << run.err;
                EXPECT_EQ("", run.err);
                EXPECT_TRUE(readFileBytes(dir.file("run.h5")) == written);
                continue;
            }
            EXPECT_EQ(1, run.status);
            // A file size limit reports EFBIG, where a disk that is really full would report
            // ENOSPC. The message is built from strerror() so that it follows the wording of the
            // host's C library.
            EXPECT_EQ("veltrane: run.h5: " + std::string(std::strerror(EFBIG)) + "\n", run.err);
            if (existing) {
                EXPECT_EQ("kept\n", readFileText(dir.file("run.h5")));
                EXPECT_EQ(0640u, fileMode(dir.file("run.h5")));
            }
        }
    }
}

// The library writes the file by its name: standard output (a pipe or a
// file), a named pipe and a device are refused before anything reaches
// them, one record or merged.
TEST(H5Export, OnlyANamedRegularFileTakesIt)
{
    const std::string why = "an HDF5 file is written only to a named regular file\n";
    struct Case {
        const char* what;
        const char* command;  // run by sh; VELTRANE stands for the program
        const char* name;     // the output the message names
    };
    // Each command leaves the same three files: status, err and got. The program's status goes
    // through a file because a pipeline ends with that of cat. The device's line creates an empty
    // got itself. With the named pipe, the background cat blocks until a writer opens the pipe,
    // and wait returns when that writer has closed it.
    const Case cases[] = {
        {"standard output that is a pipe", "{ VELTRANE convert -t h5 -o - run.wfm 2>err; echo $? >status; } | cat >got",
         "-"},
        {"standard output that is a file", "VELTRANE convert -t h5 -o - run.wfm 2>err >got; echo $? >status", "-"},
        {"merged, to standard output",
         "{ VELTRANE convert --merge -t h5 -o - run.wfm two.wfm 2>err; echo $? >status; } | cat >got", "-"},
        {"a named pipe", "mkfifo pipe.h5 && { cat pipe.h5 >got & VELTRANE convert -t h5 -o pipe.h5 run.wfm 2>err; "
                         "echo $? >status; wait; }",
         "pipe.h5"},
        {"a device", "VELTRANE convert -t h5 -o /dev/null run.wfm 2>err; echo $? >status; : >got", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), sineWfmFile(500));
        writeFileBytes(dir.file("two.wfm"), sineWfmFile(500));
        RunResult run = runShell(dir, c.command);
        // This is the status of the shell line, whose last command is cat, echo, wait or ":". It
        // tells that the setup worked; the program's own result is in the file read next.
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("1\n", readFileText(dir.file("status")));
        EXPECT_EQ("veltrane: " + std::string(c.name) + ": " + why, readFileText(dir.file("err")));
        EXPECT_EQ("", readFileText(dir.file("got")));
        // The folder is not compared with an exact list, since the cases leave different files of
        // their own, such as pipe.h5. It is searched for leftover names with this marker instead.
        for (const std::string& name : listDir(dir.path()))
            EXPECT_EQ(std::string::npos, name.find(".veltrane-")) << name;
    }
}
