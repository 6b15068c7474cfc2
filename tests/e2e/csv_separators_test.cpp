// SPDX-License-Identifier: Apache-2.0
// The separators of `veltrane convert -t csv` and of the merged csv through
// the built program: --delimiter and --decimal-comma, whole outputs of small
// records built here, a large record formatted on several threads, the
// names of the header line that hold the delimiter, the usage errors, and
// pandas reading back, as a spreadsheet set to a decimal comma would, the
// numbers of the NumPy export.
#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Builds small waveform files in a fresh temporary directory, runs the program's convert command
// on them and compares the bytes it writes with texts spelled out by hand. The samples are chosen
// so that times and volts have exact decimal forms, which lets the expected csv be literal text
// with no tolerance. Two tests go further and start Python with pandas, which must be installed at
// the path below, to parse the csv as an outside reader would. The last test covers command lines
// that must be refused before an output appears.
constexpr const char* python = "/usr/bin/python3";

// A short-form file whose times and volts are written exactly by the
// spreadsheet's number texts: 1/1024 s per point and a trigger on a whole
// point, and volts of whole 256ths (a gain of 1.5625 makes a step of a
// sample 1/4096 V; every word here is a multiple of 16) less 0.25 V.
Bytes exactFile(std::int16_t source, const std::vector<std::int16_t>& values)
{
    // The source number picks the channel name in the header line: the expected texts show 107 as
    // Ch1 and 108 as Ch2. With the scale set here a sample v is v/4096 - 0.25 volts, so -32752
    // gives -7.99609375 - 0.25 = -8.24609375 and 1024 gives exactly 0.
    WfmSpec spec;
    spec.header = exampleHeader(static_cast<std::uint32_t>(values.size()));
    spec.header.sourceWfm = source;
    spec.header.horzScalePerPoint = 1.0 / 1024;
    spec.header.vertGain = 1.5625;
    spec.header.vertOffset = -0.25;
    std::vector<std::uint16_t> words;
    // The cast keeps the bit pattern of a negative sample, so -32752 is stored as the word 0x8010.
    for (std::int16_t v : values)
        words.push_back(static_cast<std::uint16_t>(v));
    return buildWfm(spec, words);
}

// Volts -8.24609375, -0.24609375, 0, 3.65625 at -2, -1, 0 and 1 points from
// the trigger.
const std::vector<std::int16_t> fourValues = {-32752, 16, 1024, 16000};

// Options go before inputs, and the program runs inside the temporary directory, so bare file
// names in both lists resolve there. A test that needs another order of arguments passes the whole
// line as options and leaves inputs empty.
RunResult convert(const TempDir& dir, const std::vector<std::string>& options, const std::vector<std::string>& inputs)
{
    // The subcommand must come first; without it the program takes the older single-letter command
    // line.
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    return runProgram(dir.path(), args);
}

// One command line variation and the complete csv it must give, CRLF line ends included. Both
// whole-output tests use it.
struct BytesCase {
    std::vector<std::string> options;
    std::string expected;
};

// A decimal comma without a delimiter moves the delimiter to ';', while an explicit tab stays a
// tab whichever of the two options comes first. The word tab and a real tab character give the
// same bytes.
TEST(CsvSeparators, OneRecordWithEachChoiceWhole)
{
    // Times are point offsets over 1024: -2/1024 = -0.001953125, printed as -1.953125000e-03. The
    // comma replaces the point in times and volts alike, and a volt value of 0 has no point to
    // replace.
    const BytesCase cases[] = {
        {{},
         "Time (s),Ch1 (Volts)\r\n-1.953125000e-03,-8.24609375\r\n-9.765625000e-04,-0.24609375\r\n"
         "0.000000000e+00,0\r\n9.765625000e-04,3.65625\r\n"},
        {{"--delimiter", ","},
         "Time (s),Ch1 (Volts)\r\n-1.953125000e-03,-8.24609375\r\n-9.765625000e-04,-0.24609375\r\n"
         "0.000000000e+00,0\r\n9.765625000e-04,3.65625\r\n"},
        {{"--delimiter", ";"},
         "Time (s);Ch1 (Volts)\r\n-1.953125000e-03;-8.24609375\r\n-9.765625000e-04;-0.24609375\r\n"
         "0.000000000e+00;0\r\n9.765625000e-04;3.65625\r\n"},
        {{"--delimiter=tab"},
         "Time (s)\tCh1 (Volts)\r\n-1.953125000e-03\t-8.24609375\r\n-9.765625000e-04\t-0.24609375\r\n"
         "0.000000000e+00\t0\r\n9.765625000e-04\t3.65625\r\n"},
        {{"--delimiter", "\t"},
         "Time (s)\tCh1 (Volts)\r\n-1.953125000e-03\t-8.24609375\r\n-9.765625000e-04\t-0.24609375\r\n"
         "0.000000000e+00\t0\r\n9.765625000e-04\t3.65625\r\n"},
        {{"--decimal-comma"},
         "Time (s);Ch1 (Volts)\r\n-1,953125000e-03;-8,24609375\r\n-9,765625000e-04;-0,24609375\r\n"
         "0,000000000e+00;0\r\n9,765625000e-04;3,65625\r\n"},
        {{"--delimiter", ";", "--decimal-comma"},
         "Time (s);Ch1 (Volts)\r\n-1,953125000e-03;-8,24609375\r\n-9,765625000e-04;-0,24609375\r\n"
         "0,000000000e+00;0\r\n9,765625000e-04;3,65625\r\n"},
        {{"--decimal-comma", "--delimiter", "tab"},
         "Time (s)\tCh1 (Volts)\r\n-1,953125000e-03\t-8,24609375\r\n-9,765625000e-04\t-0,24609375\r\n"
         "0,000000000e+00\t0\r\n9,765625000e-04\t3,65625\r\n"},
        {{"--decimal-comma", "--no-header"},
         "-1,953125000e-03;-8,24609375\r\n-9,765625000e-04;-0,24609375\r\n"
         "0,000000000e+00;0\r\n9,765625000e-04;3,65625\r\n"},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(commandText(c.options));
        // A new directory for each case matters: convert skips an output that already exists
        // unless -f is given, so a run.csv left by the previous case would be compared instead.
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), exactFile(107, fourValues));
        std::vector<std::string> options = {"-t", "csv"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        // No output name is given, so the csv takes the name of the input with its extension
        // changed.
        RunResult run = convert(dir, options, {"run.wfm"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.expected, readFileText(dir.file("run.csv")));
        // The same bytes on standard output.
        options.insert(options.end(), {"-o", "-"});
        // The run.csv of the first run is still there, but with -o - the data goes to standard
        // output, so neither a skip nor -f comes into it.
        RunResult piped = convert(dir, options, {"run.wfm"});
        EXPECT_EQ(0, piped.status) << piped.err;
        EXPECT_EQ(c.expected, piped.out);
    }
}

// A merged file has one time column and one volts column per input, and the chosen delimiter must
// stand between all three.
TEST(CsvSeparators, MergedRecordWithEachChoiceWhole)
{
    const BytesCase cases[] = {
        {{"--delimiter", ";"},
         "Time (s);Ch1 (Volts);Ch2 (Volts)\r\n-1.953125000e-03;-8.24609375;3.65625\r\n"
         "-9.765625000e-04;-0.24609375;0\r\n0.000000000e+00;0;-0.24609375\r\n9.765625000e-04;3.65625;-8.24609375\r\n"},
        {{"--delimiter", "tab", "--no-header"},
         "-1.953125000e-03\t-8.24609375\t3.65625\r\n-9.765625000e-04\t-0.24609375\t0\r\n"
         "0.000000000e+00\t0\t-0.24609375\r\n9.765625000e-04\t3.65625\t-8.24609375\r\n"},
        {{"--decimal-comma"},
         "Time (s);Ch1 (Volts);Ch2 (Volts)\r\n-1,953125000e-03;-8,24609375;3,65625\r\n"
         "-9,765625000e-04;-0,24609375;0\r\n0,000000000e+00;0;-0,24609375\r\n9,765625000e-04;3,65625;-8,24609375\r\n"},
        {{"--decimal-comma", "--delimiter", "tab"},
         "Time (s)\tCh1 (Volts)\tCh2 (Volts)\r\n-1,953125000e-03\t-8,24609375\t3,65625\r\n"
         "-9,765625000e-04\t-0,24609375\t0\r\n0,000000000e+00\t0\t-0,24609375\r\n"
         "9,765625000e-04\t3,65625\t-8,24609375\r\n"},
    };
    // Reversing the samples makes the two channels differ in each row, so swapped columns would
    // show. The first row pairs -8.24609375 of Ch1 with 3.65625, the last word of the list, for
    // Ch2.
    const std::vector<std::int16_t> reversed(fourValues.rbegin(), fourValues.rend());
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(commandText(c.options));
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), exactFile(107, fourValues));
        // A different source number keeps the plain names Ch1 and Ch2; with equal ones the file
        // names would be added to the header.
        writeFileBytes(dir.file("b.wfm"), exactFile(108, reversed));
        std::vector<std::string> options = {"--merge", "-t", "csv", "-o", "both.csv"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        // The order of the inputs is the order of the columns.
        RunResult run = convert(dir, options, {"a.wfm", "b.wfm"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(c.expected, readFileText(dir.file("both.csv")));
    }
}

// The lines of a record of a million points and more, formatted on several
// threads, are those of one thread, and those of the plain csv with each
// ',' the delimiter and each '.' a ','.
TEST(CsvSeparators, LargeRecordsOnSeveralThreadsAsOnOne)
{
    // This is 2^20 + 7, an odd count, so the points cannot be divided evenly among four threads.
    const std::uint32_t points = 1'048'583;
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(points);
    writeFileBytes(dir.file("big.wfm"), buildWfm(spec, sineSamples(points, false)));
    std::string plain;
    {
        // The braces end the lifetime of this thread count before the loop constructs its own.
        ThreadCount threads("1");
        ASSERT_EQ(0, convert(dir, {"-t", "csv", "-o", "plain.csv"}, {"big.wfm"}).status);
        plain = readFileText(dir.file("plain.csv"));
    }
    std::string expected = plain;
    // Both replacements happen in one pass over the characters. Done one after the other, with '.'
    // turned into ',' first, the new decimal commas would become tabs too. A line "-1.5,2.25"
    // becomes "-1,5", a tab, "2,25".
    for (char& c : expected)
        c = c == ',' ? '\t' : c == '.' ? ',' : c;
    for (const char* count : {"1", "4"}) {
        SCOPED_TRACE(std::string(count) + " threads");
        ThreadCount threads(count);
        // The second pass finds comma.csv from the first, so -f is needed for it to be written
        // again rather than skipped.
        RunResult run =
            convert(dir, {"-t", "csv", "--decimal-comma", "--delimiter", "tab", "-f", "-o", "comma.csv"}, {"big.wfm"});
        EXPECT_EQ(0, run.status) << run.err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of more than a
        // million lines.
        EXPECT_TRUE(expected == readFileText(dir.file("comma.csv"))) << "the outputs differ";
    }
}

// A merged channel is named after its file where two share a source; a
// name that holds the delimiter or a '"' stands between '"', with the '"'
// doubled, so that a reader of csv sees the name whole, with any
// delimiter.
TEST(CsvSeparators, HeaderNamesHoldingTheDelimiterAreQuoted)
{
    // The sep field repeats the delimiter as the single character pandas is given, since the
    // options may name it as a word or only imply it.
    struct Case {
        std::vector<std::string> options;
        std::string header;
        std::string sep;
    };
    // Only the name holding the current delimiter gains quotes: "a,1" is quoted with ',' but not
    // with ';' or tab. The name with a '"' is quoted in all three cases.
    const Case cases[] = {
        {{},
         "Time (s),\"Ch1 (a,1) (Volts)\",Ch1 (b;2) (Volts),\"Ch1 (c\"\"3) (Volts)\",Ch1 (d\t4) (Volts)\r\n", ","},
        {{"--decimal-comma"},
         "Time (s);Ch1 (a,1) (Volts);\"Ch1 (b;2) (Volts)\";\"Ch1 (c\"\"3) (Volts)\";Ch1 (d\t4) (Volts)\r\n", ";"},
        {{"--delimiter", "tab"},
         "Time (s)\tCh1 (a,1) (Volts)\tCh1 (b;2) (Volts)\t\"Ch1 (c\"\"3) (Volts)\"\t\"Ch1 (d\t4) (Volts)\"\r\n",
         "\t"},
    };
    // Each name holds one special character: a comma, a semicolon, a quote or a tab. All four
    // files are written with source 107, which is what brings the file names into the header.
    const std::vector<std::string> inputs = {"a,1.wfm", "b;2.wfm", "c\"3.wfm", "d\t4.wfm"};
    // The names are joined with '|', which none of them contains, so a name split by the parser
    // would show as an extra column.
    const std::string script = "import sys, pandas\n"
                               "frame = pandas.read_csv(sys.argv[1], sep=sys.argv[2])\n"
                               "print('|'.join(frame.columns))\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.options));
        TempDir dir;
        for (const std::string& name : inputs)
            writeFileBytes(dir.file(name), exactFile(107, fourValues));
        std::vector<std::string> options = {"--merge", "-t", "csv", "-o", "all.csv"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        RunResult run = convert(dir, options, inputs);
        ASSERT_EQ(0, run.status) << run.err;
        std::string text = readFileText(dir.file("all.csv"));
        // The + 2 keeps the CRLF in the comparison. If no CRLF were found, npos + 2 would wrap
        // round to 1 and leave a single character, which fails the check as well.
        EXPECT_EQ(c.header, text.substr(0, text.find("\r\n") + 2));
        // With -c, Python puts the arguments after the script text at sys.argv[1] onwards, so the
        // file is argv[1] and the separator argv[2].
        RunResult read = runCommand(dir.path(), python, {"-c", script, "all.csv", c.sep});
        EXPECT_EQ(0, read.status) << read.err;
        EXPECT_EQ("Time (s)|Ch1 (a,1) (Volts)|Ch1 (b;2) (Volts)|Ch1 (c\"3) (Volts)|Ch1 (d\t4) (Volts)\n", read.out);
    }
}

// pandas reads the csv written for a spreadsheet with a decimal comma (and
// with a tab between the columns) as exactly the doubles of the .npy file,
// of one record and of a merged one.
TEST(CsvSeparators, PandasReadsTheValuesOfTheNpyExport)
{
    const std::vector<std::int16_t> first = {-32752, -4096, -16, 0, 16, 1024, 16000, 32752};
    // The same eight samples in another order, with a different value in each row, so exchanged
    // columns cannot pass.
    const std::vector<std::int16_t> second = {32752, 0, 16000, -16, 1024, -32752, 16, -4096};
    // The round_trip parser gives the nearest double to each text, where the default one of pandas
    // may be off in the last bit. Viewing both arrays as 64-bit integers compares bit patterns, so
    // 0.0 and -0.0 count as different. The dtype test comes first, and the integer views are only
    // taken if it holds.
    const std::string script =
        "import sys, numpy, pandas\n"
        "csv, npy, sep, decimal = sys.argv[1:5]\n"
        "frame = pandas.read_csv(csv, sep=sep, decimal=decimal, float_precision='round_trip')\n"
        "values = frame.to_numpy()\n"
        "array = numpy.load(npy)\n"
        "print(list(frame.columns), values.dtype)\n"
        "print(values.shape == array.shape,\n"
        "      values.dtype == array.dtype and numpy.array_equal(values.view('<u8'), array.view('<u8')))\n";
    struct Case {
        std::vector<std::string> options;
        std::string sep;
        std::string decimal;
    };
    // The last case keeps the decimal point, so ';' is also tried without the decimal comma.
    const Case cases[] = {
        {{"--decimal-comma"}, ";", ","},
        {{"--decimal-comma", "--delimiter", "tab"}, "\t", ","},
        {{"--delimiter", ";"}, ";", "."},
    };
    TempDir dir;
    writeFileBytes(dir.file("a.wfm"), exactFile(107, first));
    writeFileBytes(dir.file("b.wfm"), exactFile(108, second));
    ASSERT_EQ(0, convert(dir, {"-t", "npy"}, {"a.wfm"}).status);
    ASSERT_EQ(0, convert(dir, {"--merge", "-t", "npy", "-o", "both.npy"}, {"a.wfm", "b.wfm"}).status);
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.options));
        // The -f lets each pass replace the a.csv of the one before.
        std::vector<std::string> single = {"-t", "csv", "-f"};
        single.insert(single.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(0, convert(dir, single, {"a.wfm"}).status);
        RunResult one = runCommand(dir.path(), python, {"-c", script, "a.csv", "a.npy", c.sep, c.decimal});
        EXPECT_EQ(0, one.status) << one.err;
        // A float64 dtype shows that the numbers were parsed; with the wrong decimal character a
        // column would stay text.
        EXPECT_EQ("['Time (s)', 'Ch1 (Volts)'] float64\nTrue True\n", one.out);

        std::vector<std::string> merged = {"--merge", "-t", "csv", "-f", "-o", "both.csv"};
        merged.insert(merged.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(0, convert(dir, merged, {"a.wfm", "b.wfm"}).status);
        RunResult both = runCommand(dir.path(), python, {"-c", script, "both.csv", "both.npy", c.sep, c.decimal});
        EXPECT_EQ(0, both.status) << both.err;
        EXPECT_EQ("['Time (s)', 'Ch1 (Volts)', 'Ch2 (Volts)'] float64\nTrue True\n", both.out);
    }
}

// Status 2 marks a bad command line, apart from the 1 of a conversion that failed. Both inputs
// exist and are well formed, so the options alone account for the refusal.
TEST(CsvSeparators, UsageErrorsConvertNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // The message has one wording however the options were written: with a space or '=', in either
    // order, merged or not.
    const std::string both = "'--decimal-comma' and '--delimiter ,' cannot go together: a comma cannot be both the "
                             "delimiter and the decimal point";
    // The kind of output can come from -t or from the extension of -o: x.csv counts as csv and
    // x.asc as ascii. Values are matched exactly, so TAB in capitals and an empty value are
    // refused.
    const Case cases[] = {
        {{"-t", "csv", "--decimal-comma", "--delimiter", ",", "a.wfm"}, both},
        {{"--delimiter=,", "-o", "x.csv", "--decimal-comma", "a.wfm"}, both},
        {{"--merge", "-t", "csv", "--decimal-comma", "--delimiter", ",", "-o", "m.csv", "a.wfm", "b.wfm"}, both},
        {{"-t", "csv", "--delimiter", "|", "a.wfm"}, "'--delimiter' takes ';', ',' or 'tab', not '|'"},
        {{"-t", "csv", "--delimiter=TAB", "a.wfm"}, "'--delimiter' takes ';', ',' or 'tab', not 'TAB'"},
        {{"-t", "csv", "--delimiter", "", "a.wfm"}, "'--delimiter' takes ';', ',' or 'tab', not ''"},
        {{"-t", "csv", "--decimal-comma=yes", "a.wfm"}, "option '--decimal-comma' takes no value"},
        {{"-t", "csv", "a.wfm", "--delimiter"}, "option '--delimiter' needs a value"},
        // Form options of csv alone, refused with another kind even at
        // their default.
        {{"-t", "npy", "--delimiter", ",", "a.wfm"}, "'--delimiter' does not apply to npy"},
        {{"-t", "mathcad", "--decimal-comma", "a.wfm"}, "'--decimal-comma' does not apply to mathcad"},
        {{"-o", "x.asc", "--delimiter", "tab", "a.wfm"}, "'--delimiter' does not apply to ascii"},
        {{"--merge", "-t", "json", "--decimal-comma", "-o", "m.json", "a.wfm", "b.wfm"},
         "'--decimal-comma' does not apply to json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), exactFile(107, fourValues));
        writeFileBytes(dir.file("b.wfm"), exactFile(108, fourValues));
        // The inputs are already inside the arguments, because some cases need something after
        // them, such as a --delimiter with no value left to take.
        RunResult run = convert(dir, c.args, {});
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("veltrane convert: " + c.problem + "\nTry 'veltrane convert --help'.\n", run.err);
        // Finding only the two inputs shows that no output was begun, not even the x.csv or m.csv
        // named by -o.
        EXPECT_EQ(sortedNames({"a.wfm", "b.wfm"}), listDir(dir.path()));
    }
}

}  // namespace
