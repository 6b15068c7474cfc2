// SPDX-License-Identifier: Apache-2.0
// `veltrane convert` through the built program: the bytes of every kind
// against the classic form it names, where each output goes and what it is
// called, folders walked, existing outputs kept, failures and their
// messages in the line's order, the count line, and the same run on one
// thread and on eight.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/export_kinds.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// The extended flag goes both into the spec and to the sample generator, so the file's declared
// form and its samples agree. With badChecksum the samples stay as they are and the spec asks for
// a wrong checksum, which the program answers with a warning and a converted file, not with a
// failure.
Bytes wfmFile(std::uint32_t points, bool extended = false, bool badChecksum = false)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    spec.extended = extended;
    spec.corruptChecksum = badChecksum;
    return buildWfm(spec, sineSamples(points, extended));
}

// The sample generator takes the opposite of twoBytes, while the preamble and the builder take the
// flag itself; all three have to describe the same sample width or the file would contradict its
// own preamble.
Bytes isfFile(std::uint32_t points, bool twoBytes)
{
    return buildIsf(isfPreamble(points, twoBytes, true), sineSamples(points, !twoBytes), twoBytes, true);
}

// The first bytes of a file only, as a copy that was cut short.
Bytes cut(Bytes bytes, std::size_t size)
{
    // The size has to be below the current one: resize would otherwise append zero bytes and the
    // file would be padded, not cut.
    bytes.resize(size);
    return bytes;
}

// Takes the arguments by value because it puts the subcommand in front of them; a caller's vector
// stays as it was and can serve a second run. Inputs and outputs in the arguments are relative to
// dir, where the program runs.
RunResult convert(const std::string& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), "convert");
    return runProgram(dir, args);
}

// What the classic command line writes for the input with those letters:
// the one file that appears beside it in a folder of its own.
Bytes classicOutput(const Bytes& input, const std::string& name, const std::vector<std::string>& letters)
{
    // A fresh folder holds the input and nothing else, so whichever other entry is there after the
    // run must be the output. The caller thereby needs no knowledge of how the classic line names
    // its files.
    TempDir dir;
    writeFileBytes(dir.file(name), input);
    std::vector<std::string> args = letters;
    args.push_back(name);
    RunResult run = runProgram(dir.path(), args);
    // These checks do not stop the test: after a failure the function still returns, at worst with
    // empty bytes, and the caller's comparison goes on.
    EXPECT_EQ(0, run.status) << run.err;
    for (const std::string& entry : listDir(dir.path()))
        if (entry != name)
            return readFileBytes(dir.file(entry));
    ADD_FAILURE() << "the classic line wrote nothing: " << run.err;
    return Bytes();
}

// The classic -l output starts straight with the data lines, so the csv kind is this header plus
// those bytes; --no-header gives the classic bytes alone. The header ends in CR LF, which the byte
// comparisons check too.
const std::string csvHeader = "Time (s),Ch1 (Volts)\r\n";

// The csv of the input, a binary waveform file unless named otherwise.
Bytes csvOf(const Bytes& input, const std::string& name = "in.wfm")
{
    // The expected csv is put together from the classic program's lines, so a test that uses it
    // checks that both command lines agree, not that the numbers are right in themselves.
    Bytes bytes = textBytes(csvHeader);
    Bytes lines = classicOutput(input, name, {"-l"});
    bytes.insert(bytes.end(), lines.begin(), lines.end());
    return bytes;
}

// The map keeps its keys sorted by byte, so two trees with the same entries give equal vectors
// whatever order their entries were added in. Folders count as entries of their own, with a
// trailing slash such as "out/".
std::vector<std::string> namesOf(const std::map<std::string, Bytes>& tree)
{
    std::vector<std::string> names;
    for (const auto& entry : tree)
        names.push_back(entry.first);
    return names;
}

void makeFolders(const std::string& root, const std::string& relative)
{
    // create_directories makes the missing parents as well and accepts a folder that is already
    // there, so several files can be placed in one folder without a check.
    fs::create_directories(fs::u8path(root + "/" + relative));
}

void writeTreeFile(const std::string& root, const std::string& relative, const Bytes& bytes)
{
    // For "d/e/two.wfm" the last slash is at index 3, so "d/e" is made first and the file written
    // into it; a name without a slash goes straight into root, which must exist.
    std::size_t slash = relative.rfind('/');
    if (slash != std::string::npos)
        makeFolders(root, relative.substr(0, slash));
    writeFileBytes(root + "/" + relative, bytes);
}

TEST(ConvertCommand, EachKindIsTheClassicFormItNames)
{
    const Bytes wfm = wfmFile(40);
    const Bytes wf1 = wfmFile(40, true);
    const Bytes isf = isfFile(40, true);
    // One line of the new command and the classic letters that must give the same bytes. The input
    // is a pointer to one of the buffers above, which outlive the cases, so the table holds no
    // copies of the files.
    struct Case {
        std::vector<std::string> options;
        const Bytes* input;
        std::string inputName;
        std::vector<std::string> letters;  // of the classic line
        std::string before;                // what comes before the classic bytes
        std::string output;
    };
    // The pairs also pin the defaults. "-t isf" equals the classic "-8-", while "--bits 8" equals
    // the classic line with no letters, so the two command lines start from different sample
    // widths. The ascii and raw rows show the same: asking for 8 bits drops "-8-" from the
    // letters.
    std::vector<Case> cases = {
        {{"-t", "isf"}, &wfm, "in.wfm", {"-8-"}, "", "in.isf"},
        {{"-t", "isf", "--bits", "8"}, &wfm, "in.wfm", {}, "", "in.isf"},
        {{"-t", "isf", "--encoding", "ascii"}, &wfm, "in.wfm", {"-8-", "-b-"}, "", "in.isf"},
        {{"-t", "isf", "--byte-order", "msb"}, &wfm, "in.wfm", {"-8-", "-s-"}, "", "in.isf"},
        {{"-t", "isf"}, &wf1, "in.wf1", {"-8-"}, "", "in.isf"},
        {{"-t", "wfm"}, &isf, "in.isf", {"-w"}, "", "in.wfm"},
        {{"-t", "raw"}, &wfm, "in.wfm", {"-r", "-8-"}, "", "in.raw"},
        {{"-t", "raw", "--bits", "8"}, &wfm, "in.wfm", {"-r"}, "", "in.raw"},
        {{"-t", "raw", "--byte-order", "msb"}, &wfm, "in.wfm", {"-r", "-8-", "-s-"}, "", "in.raw"},
        {{"-t", "ascii"}, &wfm, "in.wfm", {"-b-", "-p-", "-8-"}, "", "in.asc"},
        {{"-t", "ascii", "--bits", "8"}, &wfm, "in.wfm", {"-b-", "-p-"}, "", "in.asc"},
        {{"-t", "mathcad"}, &wfm, "in.wfm", {"-m"}, "", "in.dat"},
        {{"-t", "csv"}, &wfm, "in.wfm", {"-l"}, csvHeader, "in.csv"},
        {{"-t", "csv"}, &isf, "in.isf", {"-l"}, csvHeader, "in.csv"},
        {{"-t", "csv", "--no-header"}, &wfm, "in.wfm", {"-l"}, "", "in.csv"},
        {{"-t", "npy"}, &wfm, "in.wfm", {"--npy"}, "", "in.npy"},
        {{"-t", "wav"}, &wfm, "in.wfm", {"--wav"}, "", "in.wav"},
        {{"-t", "svg"}, &wfm, "in.wfm", {"--svg"}, "", "in.svg"},
        {{"-t", "json"}, &isf, "in.isf", {"--json"}, "", "in.json"},
        // A kind's name in any case.
        {{"-t", "CSV"}, &wfm, "in.wfm", {"-l"}, csvHeader, "in.csv"},
        {{"--to=Npy"}, &wfm, "in.wfm", {"--npy"}, "", "in.npy"},
    };
    // The sr kind is tested just where the build has sigrok support; elsewhere the row is left
    // out, not expected to fail.
    if (sigrokBuilt)
        cases.push_back({{"-t", "sr"}, &wfm, "in.wfm", {"--sigrok"}, "", "in.sr"});
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.options) + " " + c.inputName);
        Bytes expected = textBytes(c.before);
        Bytes classic = classicOutput(*c.input, c.inputName, c.letters);
        expected.insert(expected.end(), classic.begin(), classic.end());
        // The classic run had a folder of its own, so a file found here can come only from the
        // convert run, also where both would use the same name.
        TempDir dir;
        writeFileBytes(dir.file(c.inputName), *c.input);
        std::vector<std::string> args = c.options;
        args.push_back(c.inputName);
        RunResult run = convert(dir.path(), args);
        EXPECT_EQ(0, run.status);
        // A single input that converts without a warning is silent: no count line on standard
        // error and nothing on standard output.
        EXPECT_EQ("", run.err);
        EXPECT_EQ("", run.out);
        // Compares the whole listing, not just the presence of the output, so a leftover temporary
        // file or a second output would fail the test as well.
        EXPECT_EQ(sortedNames({c.inputName, c.output}), listDir(dir.path()));
        EXPECT_EQ(asText(expected), asText(readFileBytes(dir.file(c.output))));
    }
}

TEST(ConvertCommand, OutputsAreNamedAndPlacedAsTheLineSays)
{
    // Each input gets these same bytes, also the ones called "c.isf", "run1" or "sine.wfm.bak".
    // One expected csv therefore serves all cases, and the cases show that a named input is
    // recognised by its content, not by its extension.
    const Bytes input = wfmFile(16);
    const Bytes csv = csvOf(input);
    struct Case {
        std::vector<std::string> inputs;   // files made below the folder
        std::vector<std::string> folders;  // folders made before the run
        std::vector<std::string> args;     // after "-t csv"
        std::vector<std::string> outputs;  // the files that appear
    };
    // The last extension is replaced whatever it is, so "sine.wfm.bak" gives "sine.wfm.csv", while
    // the dot that begins ".hidden" starts no extension and the name is kept whole. With -o a
    // named input loses its folder ("sub/a.wfm" gives "out/a.csv"), but a walked one keeps its
    // path below the walked folder ("d/e/two.wfm" gives "out/e/two.csv"). A walk that finds a
    // single file may write to a plain file name.
    const Case cases[] = {
        {{"2024.05.01 run.wfm"}, {}, {"2024.05.01 run.wfm"}, {"2024.05.01 run.csv"}},
        {{"v1.2_probe.WFM"}, {}, {"v1.2_probe.WFM"}, {"v1.2_probe.csv"}},
        {{"sine.wfm.bak"}, {}, {"sine.wfm.bak"}, {"sine.wfm.csv"}},
        {{"run1"}, {}, {"run1"}, {"run1.csv"}},
        {{".hidden.wfm"}, {}, {".hidden.wfm"}, {".hidden.csv"}},
        {{".hidden"}, {}, {".hidden"}, {".hidden.csv"}},
        {{"sub/a.b/c.isf"}, {}, {"sub/a.b/c.isf"}, {"sub/a.b/c.csv"}},
        {{"a.wfm"}, {}, {"a.wfm", "-o", "out/"}, {"out/a.csv"}},
        {{"a.wfm"}, {}, {"a.wfm", "-o", "new/deep/out/"}, {"new/deep/out/a.csv"}},
        {{"a.wfm"}, {"out"}, {"a.wfm", "-o", "out"}, {"out/a.csv"}},
        {{"sub/a.wfm"}, {}, {"sub/a.wfm", "-o", "out/"}, {"out/a.csv"}},
        {{"a.wfm"}, {}, {"a.wfm", "-o", "b.txt"}, {"b.txt"}},
        {{"a.wfm"}, {"out"}, {"a.wfm", "-o", "out/x.csv"}, {"out/x.csv"}},
        {{"a.wfm"}, {}, {"-o", "x.csv", "a.wfm"}, {"x.csv"}},
        {{"d/one.wfm", "d/e/two.wfm"}, {}, {"-r", "d"}, {"d/e/two.csv", "d/one.csv"}},
        {{"d/one.wfm", "d/e/two.wfm"}, {}, {"-r", "d", "-o", "out/"}, {"out/e/two.csv", "out/one.csv"}},
        {{"d/e/two.wfm"}, {}, {"-r", "d/e/two.wfm", "-o", "x.csv"}, {"x.csv"}},
        {{"d/e/two.wfm"}, {}, {"-r", "d", "-o", "x.csv"}, {"x.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        for (const std::string& folder : c.folders)
            makeFolders(dir.path(), folder);
        for (const std::string& name : c.inputs)
            writeTreeFile(dir.path(), name, input);
        // Taken after the inputs and folders are made and before the run; the loop below adds the
        // expected outputs to it, so that it becomes the list of what must be there afterwards.
        std::map<std::string, Bytes> before = treeOf(dir.path());
        std::vector<std::string> args = {"-t", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = convert(dir.path(), args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        // The count line depends on how many inputs were found, not on how many arguments were
        // given: "-r d" with one file below it prints none, and with two files it does.
        if (c.inputs.size() == 1)
            EXPECT_EQ("", run.err);
        else
            EXPECT_EQ(std::to_string(c.inputs.size()) + " converted, 0 skipped, 0 failed\n", run.err);
        std::map<std::string, Bytes> after = treeOf(dir.path());
        for (const std::string& output : c.outputs) {
            // For an output that was not written, operator[] gives empty bytes, which cannot equal
            // a csv that has at least its header, so the miss is reported here with the output's
            // name.
            EXPECT_EQ(asText(csv), asText(after[output])) << output;
            // Adds each folder on the way to the output: "new/deep/out/a.csv" adds "new/",
            // "new/deep/" and "new/deep/out/". Folders that were there already are not changed by
            // this. Only the names are compared later, so the empty values do not matter.
            for (std::size_t slash = output.find('/'); slash != std::string::npos; slash = output.find('/', slash + 1))
                before[output.substr(0, slash + 1)];
            before[output];
        }
        EXPECT_EQ(namesOf(before), namesOf(after));
    }
}

TEST(ConvertCommand, StandardOutputTakesTheOneOutput)
{
    const Bytes input = isfFile(12, false);
    TempDir dir;
    writeFileBytes(dir.file("a.isf"), input);
    RunResult run = convert(dir.path(), {"-o", "-", "-t", "csv", "a.isf"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    // The classic run reads the same bytes under another name, which works because the csv does
    // not carry the input's name.
    EXPECT_EQ(asText(csvOf(input, "in.isf")), asText(textBytes(run.out)));
    EXPECT_EQ(std::vector<std::string>{"a.isf"}, listDir(dir.path()));
}

TEST(ConvertCommand, TheKindComesFromTheExtensionOfTheOneOutput)
{
    const Bytes input = wfmFile(10);
    TempDir dir;
    writeFileBytes(dir.file("a.wfm"), input);
    // There is no -t here, so the kind can come only from ".NPY", which is matched in any case;
    // the output keeps the name exactly as it was typed.
    RunResult run = convert(dir.path(), {"-o", "b.NPY", "a.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(asText(classicOutput(input, "a.wfm", {"--npy"})), asText(readFileBytes(dir.file("b.NPY"))));
}

TEST(ConvertCommand, UsageErrorsOfTheOutputConvertNothing)
{
    const std::string tryLine = "Try 'veltrane convert --help'.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Inputs are counted after the walk: "-r d" is one argument but finds d/e.wfm and d/f.isf,
    // hence "2 inputs", and the empty folder gives 0. The message repeats the -o value as given,
    // slashes included ("afile//"), and then names the file without them.
    const Case cases[] = {
        {{"-t", "csv", "-o", "x.csv", "a.wfm", "b.wfm", "c.wfm"},
         "veltrane convert: '-o x.csv' is one file but the line has 3 inputs; give a folder ('x.csv/')\n"},
        {{"-t", "csv", "-o", "x.csv", "-r", "d"},
         "veltrane convert: '-o x.csv' is one file but the line has 2 inputs; give a folder ('x.csv/')\n"},
        {{"-t", "csv", "-o", "x.csv", "-r", "empty"},
         "veltrane convert: '-o x.csv' is one file but the line has 0 inputs; give a folder ('x.csv/')\n"},
        {{"-t", "csv", "-o", "-", "a.wfm", "b.wfm"}, "veltrane convert: '-o -' is one output but the line has 2 inputs\n"},
        {{"-t", "csv", "-"}, "veltrane convert: standard input ('-') needs -o\n"},
        {{"-t", "csv", "-o", "out/", "-"}, "veltrane convert: standard input ('-') needs -o FILE or -o -\n"},
        // A folder that is a file: refused at once, where the run used to
        // fail as it made the folder ("veltrane: afile/: File exists",
        // status 1), or to ask for a kind or a file to merge into.
        {{"-t", "csv", "-o", "afile/", "a.wfm"}, "veltrane convert: '-o afile/': afile is a file, not a folder\n"},
        {{"-t", "csv", "--output=afile//", "a.wfm", "b.wfm"},
         "veltrane convert: '-o afile//': afile is a file, not a folder\n"},
        {{"-o", "d/e.wfm/", "a.wfm"}, "veltrane convert: '-o d/e.wfm/': d/e.wfm is a file, not a folder\n"},
        {{"--merge", "-t", "csv", "-o", "afile/", "a.wfm", "b.wfm"},
         "veltrane convert: '-o afile/': afile is a file, not a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        // The same tree serves all cases, with "afile" a plain file without an extension and
        // "d/e.wfm" a file that some lines use as if it were a folder.
        for (const char* name : {"a.wfm", "b.wfm", "c.wfm", "d/e.wfm", "d/f.isf", "afile"})
            writeTreeFile(dir.path(), name, wfmFile(8));
        makeFolders(dir.path(), "empty");
        std::map<std::string, Bytes> before = treeOf(dir.path());
        RunResult run = convert(dir.path(), c.args);
        // Status 2 marks a line that was refused as a whole, unlike status 1, which means that the
        // run took place and some input failed.
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err + tryLine, run.err);
        // No output and no new folder may appear, so the line has to be checked in full, the
        // walk's count included, before anything is created.
        EXPECT_EQ(namesOf(before), namesOf(treeOf(dir.path())));
    }
}

TEST(ConvertCommand, FoldersAreWalkedInByteOrderWithEveryCaseOfTheExtensions)
{
    TempDir dir;
    const Bytes input = wfmFile(8);
    // Four of these must not be picked up: notes.txt, x.wfm.bak and run lack a waveform extension,
    // and .hidden.wfm begins with a dot. A walk is stricter here than a named input, since
    // ".hidden.wfm" given on the line is converted.
    for (const char* name : {"d/b2.wfm", "d/B.WF1", "d/a/z.Isf", "d/a.wfm", "d/c/d/e.wfm", "d/notes.txt",
                             "d/x.wfm.bak", "d/run", "d/c/.hidden.wfm"})
        writeTreeFile(dir.path(), name, input);
    makeFolders(dir.path(), "d/empty");
    RunResult run = convert(dir.path(), {"-t", "csv", "-v", "-r", "d/", "-o", "out/"});
    EXPECT_EQ(0, run.status);
    // Entries are ordered by byte within each folder. "B.WF1" comes before "a" because capitals
    // have lower byte values, and the folder "a" comes before "a.wfm" because its name is a prefix
    // of the other. Sorting whole paths would put "d/a.wfm" first, as '.' is below '/'. With -v
    // the lines follow this order, and the trailing slash of "d/" is not doubled.
    EXPECT_EQ("d/B.WF1 -> out/B.csv\n"
              "d/a/z.Isf -> out/a/z.csv\n"
              "d/a.wfm -> out/a.csv\n"
              "d/b2.wfm -> out/b2.csv\n"
              "d/c/d/e.wfm -> out/c/d/e.csv\n"
              "5 converted, 0 skipped, 0 failed\n",
              run.err);
    // This list is sorted by whole path, so "a.csv" precedes "a/", the reverse of the walk above.
    // The folder "empty" has no counterpart here: output folders appear just where a file goes
    // into them.
    EXPECT_EQ(std::vector<std::string>({"B.csv", "a.csv", "a/", "a/z.csv", "b2.csv", "c/", "c/d/", "c/d/e.csv"}),
              namesOf(treeOf(dir.file("out"))));
}

// The folder that receives the outputs is no input, also where the walked
// tree holds it; where it is the walked folder itself, the files of the
// outputs' kind are left out, being what such a run makes. Run again, the
// line skips what it made.
TEST(ConvertCommand, AWalkLeavesOutTheOutputFolderAndWhatItMakesThere)
{
    struct Case {
        std::vector<std::string> args;  // after "convert -r -t isf"
        std::string skipped;            // the second run's messages
        std::vector<std::string> tree;  // of data at the end
    };
    // In the first case the second walk would meet data/out/a.isf and convert it into out/ again
    // if that folder were not left out. In the second, "data/" and "./data/" are one folder in two
    // spellings, so they have to be compared as places and not as text; the messages use the
    // spelling given to -o.
    const Case cases[] = {
        {{"-o", "data/out/", "data"},
         "veltrane: data/out/a.isf: exists; skipped\n"
         "veltrane: data/out/s/b.isf: exists; skipped\n",
         {"a.wfm", "out/", "out/a.isf", "out/s/", "out/s/b.isf", "s/", "s/b.wfm"}},
        {{"-o", "data/", "./data/"},
         "veltrane: data/a.isf: exists; skipped\n"
         "veltrane: data/s/b.isf: exists; skipped\n",
         {"a.isf", "a.wfm", "s/", "s/b.isf", "s/b.wfm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeTreeFile(dir.path(), "data/a.wfm", wfmFile(8));
        writeTreeFile(dir.path(), "data/s/b.wfm", wfmFile(9));
        std::vector<std::string> args = {"-r", "-t", "isf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult first = convert(dir.path(), args);
        EXPECT_EQ(0, first.status);
        EXPECT_EQ("2 converted, 0 skipped, 0 failed\n", first.err);
        RunResult second = convert(dir.path(), args);
        // An output that exists is a skip and not a failure, so a repeated run still ends with
        // status 0.
        EXPECT_EQ(0, second.status);
        // The count has to be exactly 2: had the walk taken up an output of the first run as an
        // input, there would be a third outcome.
        EXPECT_EQ(c.skipped + "0 converted, 2 skipped, 0 failed\n", second.err);
        EXPECT_EQ(c.tree, namesOf(treeOf(dir.file("data"))));
    }
}

// "B.WF1" and "b.wfm" give "B.csv" and "b.csv": two files where names keep
// their case, one file where they fold it (Windows), and there the later
// input fails on one thread as on eight.
TEST(ConvertCommand, OutputsThatDifferInCaseAloneAreOneWhereNamesFoldCase)
{
#ifdef _WIN32
    constexpr bool foldsCase = true;
#else
    constexpr bool foldsCase = false;
#endif
    const Bytes input = wfmFile(8);
    const Bytes csv = csvOf(input);
    struct Case {
        std::vector<std::string> args;  // after "-t csv"
        std::string first;              // the output of B.WF1, relative to the test's folder
        std::string second;             // the output of b.wfm
    };
    // Either way B.WF1 is the first input, by the walk's byte order in one case and by its place
    // on the line in the other. So where names fold, its output stands and b.wfm is the one that
    // fails.
    const Case cases[] = {
        {{"-r", "d", "-o", "out/"}, "out/B.csv", "out/b.csv"},
        {{"d/B.WF1", "d/b.wfm"}, "d/B.csv", "d/b.csv"},
    };
    for (const Case& c : cases) {
        // With eight threads b.wfm could be finished first, yet the message and the surviving file
        // must be the same. Which input owns an output has to follow from their order, not from
        // which thread gets there first.
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(commandText(c.args) + " -j " + jobs);
            TempDir dir;
            writeTreeFile(dir.path(), "d/B.WF1", input);
            writeTreeFile(dir.path(), "d/b.wfm", input);
            std::map<std::string, Bytes> expected = treeOf(dir.path());
            std::vector<std::string> args = {"-t", "csv", "-j", jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            RunResult run = convert(dir.path(), args);
            EXPECT_EQ("", run.out);
            std::map<std::string, Bytes> after = treeOf(dir.path());
            expected[c.first] = csv;
            if (foldsCase) {
                EXPECT_EQ(1, run.status);
                EXPECT_EQ("veltrane: " + c.second +
                              ": also the output of d/B.WF1\n1 converted, 0 skipped, 1 failed\nfailed: d/b.wfm\n",
                          run.err);
            } else {
                EXPECT_EQ(0, run.status);
                EXPECT_EQ("2 converted, 0 skipped, 0 failed\n", run.err);
                expected[c.second] = csv;
            }
            std::size_t slash = c.first.rfind('/');
            // The output's folder is an entry of the tree as well: "out/" is new in the first
            // case, while "d/" is already there in the second and this line changes nothing.
            expected[c.first.substr(0, slash + 1)];
            EXPECT_EQ(namesOf(expected), namesOf(after));
            for (const auto& file : expected)
                EXPECT_EQ(asText(file.second), asText(after[file.first])) << file.first;
        }
    }
}

// The files of the messages' cases: good ones of both kinds, a bad
// checksum, cut ones, a text, one whose output exists, a folder.
std::map<std::string, Bytes> messageFixture()
{
    // Both cut files drop 6 bytes from this one; at two bytes a sample that is 3 samples, which is
    // why the messages say "after 13 of 16 samples". cut2.isf differs in having a cut2.csv beside
    // it, whose text must survive a failed run with -f. c.csv holds a waveform file in spite of
    // its name, so that it can be an input and the output of c.wfm at once.
    Bytes isf = isfFile(16, true);
    return {
        {"good.wfm", wfmFile(16)},
        {"good2.isf", isf},
        {"bad.wfm", wfmFile(16, false, true)},
        {"cut.wfm", cut(wfmFile(16), 235)},
        {"cut.isf", cut(isf, isf.size() - 6)},
        {"cut2.isf", cut(isf, isf.size() - 6)},
        {"cut2.csv", textBytes("kept\n")},
        {"junk.wfm", textBytes("junk\n")},
        {"old.wfm", wfmFile(16)},
        {"old.csv", textBytes("an instrument's own\n")},
        {"c.wfm", wfmFile(16)},
        {"c.csv", wfmFile(16)},
        {"d/good.wfm", wfmFile(16)},
    };
}

TEST(ConvertCommand, MessagesCountsAndStatusesFollowTheOutcomes)
{
    const std::map<std::string, Bytes> fixture = messageFixture();
    const Bytes goodCsv = csvOf(fixture.at("good.wfm"));
    const Bytes isfCsv = csvOf(fixture.at("good2.isf"), "in.isf");
    // Made by the classic line too, which must also end with status 0 on a bad checksum.
    const Bytes badCsv = csvOf(fixture.at("bad.wfm"));
    const std::string junk = "veltrane: junk.wfm: not a waveform file: it begins with \"junk\\n\"\n";
    const std::string bad = "veltrane: bad.wfm: warning: bad checksum; data may be invalid\n";
    struct Case {
        std::vector<std::string> args;  // after "-t csv"
        std::string err;
        int status;
        std::map<std::string, const Bytes*> written;  // the files that appear or change
    };
    // Skips and warnings leave the status at 0, and one failure makes it 1 even if other inputs
    // were converted. -q drops the count, the skip message and the warning but keeps the errors
    // and the "failed:" line. Two spellings of one file, such as "good.wfm" and "./good.wfm",
    // clash over one output. In the last case c.wfm fails because c.csv is an input, yet it still
    // counts as the owner of that output, so c.csv fails too and both files stay unchanged.
    const Case cases[] = {
        {{"good.wfm", "good2.isf"}, "2 converted, 0 skipped, 0 failed\n", 0,
         {{"good.csv", &goodCsv}, {"good2.csv", &isfCsv}}},
        {{"old.wfm"}, "veltrane: old.csv: exists; skipped\n", 0, {}},
        {{"-f", "old.wfm"}, "", 0, {{"old.csv", &goodCsv}}},
        {{"good.wfm", "old.wfm", "junk.wfm"},
         "veltrane: old.csv: exists; skipped\n" + junk + "1 converted, 1 skipped, 1 failed\nfailed: junk.wfm\n", 1,
         {{"good.csv", &goodCsv}}},
        {{"-q", "good.wfm", "old.wfm", "junk.wfm", "bad.wfm"}, junk + "failed: junk.wfm\n", 1,
         {{"good.csv", &goodCsv}, {"bad.csv", &badCsv}}},
        {{"-v", "good.wfm", "old.wfm"},
         "good.wfm -> good.csv\nveltrane: old.csv: exists; skipped\n1 converted, 1 skipped, 0 failed\n", 0,
         {{"good.csv", &goodCsv}}},
        {{"bad.wfm"}, bad, 0, {{"bad.csv", &badCsv}}},
        {{"-v", "bad.wfm"}, bad + "bad.wfm -> bad.csv\n", 0, {{"bad.csv", &badCsv}}},
        {{"cut.wfm"}, "veltrane: cut.wfm: the file ends inside the trailer\n", 1, {}},
        {{"cut.isf"}, "veltrane: cut.isf: the file ends after 13 of 16 samples\n", 1, {}},
        {{"-f", "cut2.isf"}, "veltrane: cut2.isf: the file ends after 13 of 16 samples\n", 1, {}},
        {{"d"}, "veltrane: d: is a folder; give -r to walk it\n", 1, {}},
        {{"missing.wfm", "good.wfm"},
         "veltrane: missing.wfm: No such file or directory\n1 converted, 0 skipped, 1 failed\nfailed: missing.wfm\n",
         1,
         {{"good.csv", &goodCsv}}},
        {{"good.wfm", "./good.wfm"},
         "veltrane: ./good.csv: also the output of good.wfm\n1 converted, 0 skipped, 1 failed\nfailed: ./good.wfm\n",
         1,
         {{"good.csv", &goodCsv}}},
        {{"good.wfm", "@/good.wfm"},
         "veltrane: @/good.csv: also the output of good.wfm\n1 converted, 0 skipped, 1 failed\nfailed: @/good.wfm\n",
         1,
         {{"good.csv", &goodCsv}}},
        {{"-o", "out/", "good.wfm", "d/good.wfm"},
         "veltrane: out/good.csv: also the output of good.wfm\n1 converted, 0 skipped, 1 failed\n"
         "failed: d/good.wfm\n",
         1,
         {{"out/good.csv", &goodCsv}}},
        {{"-o", "good.wfm", "good.wfm"}, "veltrane: good.wfm: is the input good.wfm; not written\n", 1, {}},
        {{"-f", "c.wfm", "c.csv"},
         "veltrane: c.csv: is the input c.csv; not written\nveltrane: c.csv: also the output of c.wfm\n"
         "0 converted, 0 skipped, 2 failed\nfailed: c.wfm, c.csv\n",
         1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        for (const auto& file : fixture)
            writeTreeFile(dir.path(), file.first, file.second);
        // Starts from the full fixture, so files that a case does not list in written must come
        // out of the run with the same bytes, old.csv and cut2.csv among them.
        std::map<std::string, Bytes> expected = treeOf(dir.path());
        for (const auto& file : c.written) {
            expected[file.first] = *file.second;
            std::size_t slash = file.first.rfind('/');
            // An output in a new folder, such as "out/good.csv", brings the entry "out/" with it,
            // which the comparison of names expects.
            if (slash != std::string::npos)
                expected[file.first.substr(0, slash + 1)];
        }
        // '@' stands for the test's folder.
        auto placed = [&dir](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, dir.path());
            return text;
        };
        // The placeholder is replaced in the arguments and in the expected message alike, because
        // the program repeats an absolute path the way it was given.
        std::vector<std::string> args = {"-t", "csv"};
        for (const std::string& arg : c.args)
            args.push_back(placed(arg));
        RunResult run = convert(dir.path(), args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(placed(c.err), run.err);
        std::map<std::string, Bytes> after = treeOf(dir.path());
        EXPECT_EQ(namesOf(expected), namesOf(after));
        // Goes through the whole tree and not just the written files, which is what shows that a
        // skipped, refused or failed output was left alone.
        for (const auto& file : expected)
            EXPECT_EQ(asText(file.second), asText(after[file.first])) << file.first;
    }
}

// After the count, a batch with failures names the inputs that failed, in
// the line's order: the first ten, then how many more; also with -q, where
// there is no count. A single input's message is all; the classic line
// has no such line.
TEST(ConvertCommand, TheLastLineNamesTheFailedInputs)
{
    // j1.wfm ... j12.wfm hold text; good.wfm is a waveform file.
    auto junk = [](int from, int to) {
        std::vector<std::string> names;
        for (int i = from; i <= to; ++i)
            names.push_back("j" + std::to_string(i) + ".wfm");
        return names;
    };
    // Builds the expected messages in the order of the names it is given, so the failing list of a
    // case must follow the order of its line.
    auto messages = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += "veltrane: " + name + ": not a waveform file: it begins with \"junk\\n\"\n";
        return text;
    };
    const std::string ten = "j1.wfm, j2.wfm, j3.wfm, j4.wfm, j5.wfm, j6.wfm, j7.wfm, j8.wfm, j9.wfm, j10.wfm";
    struct Case {
        std::vector<std::string> args;  // after "-t csv"
        std::vector<std::string> failing;
        std::string after;              // what follows the messages
    };
    // The first case gives j2 before j1, so a sorted list would fail. Ten failures are the most
    // that are named in full; with twelve the line ends in " and 2 more". The last case has one
    // input and expects nothing after its message.
    const Case cases[] = {
        {{"j2.wfm", "good.wfm", "j1.wfm"}, {"j2.wfm", "j1.wfm"},
         "1 converted, 0 skipped, 2 failed\nfailed: j2.wfm, j1.wfm\n"},
        {junk(1, 10), junk(1, 10), "0 converted, 0 skipped, 10 failed\nfailed: " + ten + "\n"},
        {junk(1, 12), junk(1, 12), "0 converted, 0 skipped, 12 failed\nfailed: " + ten + " and 2 more\n"},
        {{"-q", "good.wfm", "j1.wfm", "j2.wfm"}, {"j1.wfm", "j2.wfm"}, "failed: j1.wfm, j2.wfm\n"},
        {{"j1.wfm"}, {"j1.wfm"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeFileBytes(dir.file("good.wfm"), wfmFile(8));
        for (const std::string& name : junk(1, 12))
            writeFileText(dir.file(name), "junk\n");
        std::vector<std::string> args = {"-t", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = convert(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(messages(c.failing) + c.after, run.err);
    }
    TempDir dir;
    for (const std::string& name : junk(1, 2))
        writeFileText(dir.file(name), "junk\n");
    // Two inputs that both fail would bring the "failed:" line under convert; the classic line
    // must not print that word at all.
    RunResult classic = runProgram(dir.path(), {"-l", "j1.wfm", "j2.wfm"});
    EXPECT_EQ(std::string::npos, classic.err.find("failed")) << classic.err;
}

// A tree of every outcome: files of both kinds and sizes, cut ones, texts,
// bad checksums, outputs that exist, two inputs of one output, a folder
// left unwalked.
void writeMixedTree(const std::string& root)
{
    // There are 48 files and 8 kinds of outcome, so each kind occurs 6 times. Kinds 0, 1, 2, 5 and
    // 7 convert, which makes 30; kind 6 is skipped, 6 in all; kinds 3 and 4 and the second file of
    // kind 7 fail, 18 in all. The test below relies on these totals, so a change here has to be
    // carried over there.
    for (int i = 0; i < 48; ++i) {
        std::string folder = "t/" + std::to_string(i % 5) + "/";
        std::string name = folder + "f" + std::to_string(i);
        // Sizes run from 50 points to 1789 (50 + 37 * 47), so the conversions differ in length.
        std::uint32_t points = 50 + 37 * static_cast<std::uint32_t>(i);
        switch (i % 8) {
        case 0: writeTreeFile(root, name + ".wfm", wfmFile(points)); break;
        case 1: writeTreeFile(root, name + ".ISF", isfFile(points, i % 3 == 0)); break;
        case 2: writeTreeFile(root, name + ".wf1", wfmFile(points, true)); break;
        case 3: writeTreeFile(root, name + ".wfm", cut(wfmFile(points), 150 + static_cast<std::size_t>(i))); break;
        case 4: writeTreeFile(root, name + ".isf", textBytes("text " + std::to_string(i))); break;
        case 5: writeTreeFile(root, name + ".wfm", wfmFile(points, false, true)); break;
        case 6:
            // The old csv is put where the walk of "t" with "-o out/" would write, so its path has
            // no "t/": t/1/f6.wfm goes to out/1/f6.csv.
            writeTreeFile(root, name + ".wfm", wfmFile(points));
            writeTreeFile(root, "out/" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".csv", textBytes("old"));
            break;
        default:
            // Both files want the same csv. The walk comes to the .isf first, by byte order, so
            // that one is converted and the .wfm is refused.
            writeTreeFile(root, name + ".wfm", wfmFile(points));
            writeTreeFile(root, name + ".isf", isfFile(points, true));
            break;
        }
    }
}

TEST(ConvertCommand, EightThreadsWriteAndSayWhatOneDoes)
{
    // "missing" is an input that does not exist. It adds one failure to the 18 of the tree, and as
    // it stands after "t" on the line, it is the last input.
    const std::vector<std::string> args = {"-t", "csv", "-v", "-r", "t", "missing", "-o", "out/"};
    std::string err;
    std::map<std::string, Bytes> tree;
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        writeMixedTree(dir.path());
        std::vector<std::string> line = args;
        line.insert(line.end(), {"-j", jobs});
        RunResult run = convert(dir.path(), line);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        // An empty err marks the first round, the one with a single thread; this works because
        // such a run, with -v and failures, has plenty to say. Its messages and tree are kept as
        // the measure for the second round.
        if (err.empty()) {
            err = run.err;
            tree = treeOf(dir.path());
            continue;
        }
        EXPECT_EQ(err, run.err);
        std::map<std::string, Bytes> after = treeOf(dir.path());
        EXPECT_EQ(namesOf(tree), namesOf(after));
        // Compares contents as well as names; the check above comes first because it shows which
        // entries differ.
        EXPECT_TRUE(tree == after);
    }
    // Every outcome is there, so the comparison has something to compare.
    for (const char* part : {" converted, ", "exists; skipped", "also the output of", "not a waveform file",
                             "the file ends", "warning: bad checksum", " -> ", "missing: No such file"})
        EXPECT_NE(std::string::npos, err.find(part)) << part;
    EXPECT_NE(std::string::npos, err.find("\n30 converted, 6 skipped, 19 failed\nfailed: ")) << err;
    // The 19 failures are 6 cut files, 6 texts, 6 second inputs of one output and "missing"; ten
    // are named, which leaves 9. Finding the text at size minus its own length means that it ends
    // the output, with nothing after it.
    EXPECT_EQ(err.size() - std::string(" and 9 more\n").size(), err.rfind(" and 9 more\n")) << err;
}

}  // namespace
