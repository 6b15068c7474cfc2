// SPDX-License-Identifier: Apache-2.0
// `veltrane convert -t h5` of several inputs or of a walk through the built
// program: one HDF5 file with a group for each capture, read back by h5py
// and xarray, each group holding what the capture's own file holds; a cut
// input left out alone; the usage error without -o FILE; an existing file
// kept unless forced.
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/mat_reading.h"

namespace {

// Holds each group of the archive (argv: the archive, then GROUP=FILE
// pairs) against the capture's own .h5: every dataset and attribute the
// same, the time scale its own; and the archive's groups are those named,
// with their folders. Prints one line per difference, then "checked".
const char* const check = R"(
import sys
import numpy as np
import h5py
import xarray as xr

archive = h5py.File(sys.argv[1], 'r')
pairs = [a.split('=', 1) for a in sys.argv[2:]]
problems = []
groups = []
archive.visit(lambda name: groups.append(name) if isinstance(archive[name], h5py.Group) and 'time' in archive[name] else None)
if sorted(groups) != sorted(g for g, _ in pairs):
    problems.append('groups %s' % sorted(groups))
def same_attributes(where, a, b):
    skip = {'DIMENSION_LIST', 'REFERENCE_LIST'}  # references to the objects, which sit elsewhere
    if sorted(set(a.attrs) - skip) != sorted(set(b.attrs) - skip):
        problems.append('%s: attributes %s' % (where, sorted(a.attrs)))
        return
    for k in set(a.attrs) - skip:
        if np.asarray(a.attrs[k]).tobytes() != np.asarray(b.attrs[k]).tobytes():
            problems.append('%s: attribute %s' % (where, k))
for group, name in pairs:
    if group not in archive:
        continue
    g, f = archive[group], h5py.File(name, 'r')
    same_attributes(group, g, f)
    for d in ('time', 'volts', 'codes'):
        a, b = g[d], f[d]
        if a.dtype != b.dtype or a[()].tobytes() != b[()].tobytes() or a.chunks != b.chunks:
            problems.append('%s/%s differs' % (group, d))
        same_attributes(group + '/' + d, a, b)
    if [s.name for s in g['volts'].dims[0].values()] != ['/' + group + '/time']:
        problems.append('%s: volts over %s' % (group, list(g['volts'].dims[0].keys())))
    ds = xr.open_dataset(sys.argv[1], engine='h5netcdf', group=group)
    if ds.volts.dims != ('time',) or ds.volts.values.tobytes() != f['volts'][()].tobytes():
        problems.append('%s: xarray %s' % (group, ds))
for p in problems:
    print(p)
print('checked')
)";

// A single import statement loads all four packages, so the lack of any one makes Python exit
// non-zero and the calling test is skipped instead of failing.
bool haveReaders()
{
    TempDir dir;
    return runCommand(dir.path(), pythonProgram, {"-c", "import numpy, h5py, xarray, h5netcdf"}).status == 0;
}

}  // namespace

TEST(H5Archive, AGroupForEachCaptureAsItsOwnFileHoldsIt)
{
    if (!haveReaders())
        GTEST_SKIP() << "h5py or xarray with h5netcdf is not installed";
    TempDir dir;
    makeDirectory(dir.file("caps"));
    makeDirectory(dir.file("caps/day1"));
    makeDirectory(dir.file("caps/day2"));
    makeDirectory(dir.file("one"));
    // This file and the next differ only in their extension. Their groups stay apart because a
    // group takes the whole file name, day1/run1.wfm and day1/run1.isf; with the extension dropped
    // both would claim day1/run1.
    writeFileBytes(dir.file("caps/day1/run1.wfm"), sineWfmFile(1000));
    writeFileBytes(dir.file("caps/day1/run1.isf"), buildIsf(isfPreamble(300, true, true), sineSamples(300, false), true, true));
    writeFileBytes(dir.file("caps/day2/long.wfm"), sineWfmFile(140001));
    Bytes cut = sineWfmFile(5000);
    // Half the bytes still hold the header, so the file passes as a waveform and fails on its
    // samples, not on its kind. That gives the message about where the file ends.
    cut.resize(cut.size() / 2);
    writeFileBytes(dir.file("caps/day2/cut.wfm"), cut);
    writeFileBytes(dir.file("one/named.wfm"), sineWfmFile(20));

    RunResult run = runProgram(dir.path(), {"convert", "-t", "h5", "-r", "-o", "all.h5", "caps", "./one/named.wfm"});
    // One failed input makes the status 1 even though the archive is written with the other four
    // captures.
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(contains(run.err, "veltrane: caps/day2/cut.wfm: the file ends after ")) << run.err;
    EXPECT_TRUE(contains(run.err, "\n4 converted, 0 skipped, 1 failed\nfailed: caps/day2/cut.wfm\n")) << run.err;
    EXPECT_EQ(sortedNames({"all.h5", "caps", "one"}), listDir(dir.path()));

    const std::vector<std::string> captures = {"caps/day1/run1.wfm", "caps/day1/run1.isf", "caps/day2/long.wfm",
                                               "one/named.wfm"};
    std::vector<std::string> args = {"check.py", "all.h5"};
    // Runs parallel to captures, index by index. A walked file is named from below the folder
    // given, so caps/day1/run1.wfm becomes day1/run1.wfm, while a file named on the line keeps its
    // folder and loses just the "./".
    const std::vector<std::string> groups = {"day1/run1.wfm", "day1/run1.isf", "day2/long.wfm", "one/named.wfm"};
    for (std::size_t i = 0; i < captures.size(); ++i) {
        const std::string own = "own" + std::to_string(i) + ".h5";
        // Converting the capture alone gives the reference for its group. The file must exist
        // before the script runs, since the script opens it without a test of its own, hence the
        // assertion.
        ASSERT_EQ(0, runProgram(dir.path(), {"convert", "-t", "h5", "-o", own, captures[i]}).status);
        args.push_back(groups[i] + "=" + own);
    }
    writeFileText(dir.file("check.py"), check);
    RunResult read = runCommand(dir.path(), pythonProgram, args);
    EXPECT_EQ(0, read.status) << read.err;
    // The script exits with 0 even when it found differences, so the status reveals no more than
    // an exception. The differences are printed before "checked", and comparing the whole output
    // catches them.
    EXPECT_EQ("checked\n", read.out);

    // The same bytes again, once replacing is asked; kept otherwise.
    const Bytes written = readFileBytes(dir.file("all.h5"));
    // The status is 0 and the cut input goes unmentioned, unlike in the first run: an existing
    // archive settles the run before any input can fail.
    RunResult kept = runProgram(dir.path(), {"convert", "-t", "h5", "-r", "-o", "all.h5", "caps", "./one/named.wfm"});
    EXPECT_EQ(0, kept.status);
    EXPECT_EQ("veltrane: all.h5: exists; skipped\n", kept.err);
    RunResult again =
        runProgram(dir.path(), {"convert", "-q", "-f", "-t", "h5", "-r", "-o", "all.h5", "caps", "./one/named.wfm"});
    EXPECT_EQ(1, again.status);
    EXPECT_TRUE(readFileBytes(dir.file("all.h5")) == written);
}

TEST(H5Archive, SeveralInputsNeedOneOutputFile)
{
    const std::string why = "veltrane convert: '-t h5' of several inputs or of a walk writes them into one file: "
                            "give -o FILE.h5\nTry 'veltrane convert --help'.\n";
    // The four lines are no -o at all, a walk without one, a folder as the output, and standard
    // output. The element type is spelled out because a range-for can't deduce it from nested
    // braces.
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"convert", "-t", "h5", "a.wfm", "b.wfm"},
          std::vector<std::string>{"convert", "-t", "h5", "-r", "."},
          std::vector<std::string>{"convert", "-t", "h5", "-o", "out/", "a.wfm", "b.wfm"},
          std::vector<std::string>{"convert", "-t", "h5", "-o", "-", "a.wfm", "b.wfm"}}) {
        SCOPED_TRACE(commandText(line));
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), sineWfmFile(10));
        writeFileBytes(dir.file("b.wfm"), sineWfmFile(10));
        RunResult run = runProgram(dir.path(), line);
        // Status 2 marks a usage error, against 1 for inputs that fail. The inputs here are valid,
        // so nothing but the command line can be the cause.
        EXPECT_EQ(2, run.status);
        EXPECT_EQ(why, run.err);
        EXPECT_EQ(sortedNames({"a.wfm", "b.wfm"}), listDir(dir.path()));
    }
}

TEST(H5Archive, ADryRunNamesEachCaptureWithItsGroupAndWritesNothing)
{
    TempDir dir;
    makeDirectory(dir.file("caps"));
    makeDirectory(dir.file("caps/day1"));
    writeFileBytes(dir.file("caps/day1/run1.wfm"), sineWfmFile(10));
    // The extension gets this file picked up by the walk, and its content then fails it. A dry run
    // therefore looks into the files, and counts this one as failed with status 1.
    writeFileText(dir.file("caps/notes.wfm"), "hi\n");
    writeFileBytes(dir.file("named.wfm"), sineWfmFile(10));
    const std::vector<std::string> line = {"convert", "-n", "-t", "h5", "-r", "-o", "all.h5", "caps", "named.wfm"};
    RunResult run = runProgram(dir.path(), line);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("caps/day1/run1.wfm -> all.h5 /day1/run1.wfm\nnamed.wfm -> all.h5 /named.wfm\n"
              "2 to convert, 0 to skip, 1 failed\n",
              run.out);
    EXPECT_EQ("veltrane: caps/notes.wfm: not a waveform file: it begins with \"hi\\n\"\n", run.err);
    EXPECT_EQ(sortedNames({"caps", "named.wfm"}), listDir(dir.path()));

    // An archive that exists is skipped whole, as the run skips it.
    writeFileText(dir.file("all.h5"), "old");
    // The same line now ends with status 0 and no word on notes.wfm. The archive counts as the one
    // thing skipped, not its two captures, and its content "old" shows that existence alone
    // decides.
    RunResult kept = runProgram(dir.path(), line);
    EXPECT_EQ(0, kept.status);
    EXPECT_EQ("all.h5: exists; would skip\n0 to convert, 1 to skip\n", kept.out);
    EXPECT_EQ("", kept.err);
    EXPECT_EQ("old", readFileText(dir.file("all.h5")));
}
