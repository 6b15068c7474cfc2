// SPDX-License-Identifier: Apache-2.0
// `veltrane info --measure` run by the built program on small files built
// here: the figures in the block for a person, in the JSON Lines (read back
// by jq) and in the table, standard input, and the files that measure
// nothing or give no figure, with their messages and exit status.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Thirteen samples of a square wave, a millivolt a code and a microsecond
// a sample from 0 s; its figures are worked out by hand in the test of the
// measurement itself.
Bytes squareWave(double voltsPerCode = 1e-3)
{
    // The sum is 65, so the mean is 65 / 13 = 5 codes; the squares sum to 599, so the rms is
    // sqrt(599 / 13) = 6.788. The top of 11 and the bottom of -1 each pass the levels 10 and 0 by
    // one code, which is 10 % of the amplitude. A change to a sample needs matching changes in
    // squareBlock, squareJson and the table rows.
    const std::vector<int> values = {0, 0, 4, 10, 11, 10, 6, 0, -1, 0, 5, 10, 10};
    return recordOfCodes(values, voltsPerCode, 1e-6);
}

const char* const squareBlock =
    "file:           sq.wfm\n"
    "kind:           short form\n"
    "source:         Ch1\n"
    "points:         13\n"
    "time per point: 1 µs\n"
    "sample rate:    1 MHz\n"
    "record spans:   13 µs\n"
    "first sample:   0 s\n"
    "last sample:    12 µs\n"
    "trigger point:  0\n"
    "trigger time:   0 s\n"
    "V/div:          6.4 Volts\n"
    "s/div:          50 µs\n"
    "coupling:       DC coupling\n"
    "acquisition:    Sample\n"
    "checksum:       matches (stored 16960, computed 16960)\n"
    "min:            -1 mVolts\n"
    "max:            11 mVolts\n"
    "peak-to-peak:   12 mVolts\n"
    "mean:           5 mVolts\n"
    "rms:            6.788 mVolts\n"
    "ac rms:         4.59096 mVolts\n"
    "low:            0 Volts\n"
    "high:           10 mVolts\n"
    "amplitude:      10 mVolts\n"
    "overshoot:      10 %\n"
    "undershoot:     10 %\n"
    "rising edges:   2\n"
    "falling edges:  1\n"
    "rise time:      1.59167 µs\n"
    "fall time:      1.58333 µs\n"
    "period:         7.83333 µs\n"
    "frequency:      127.66 kHz\n"
    "positive width: 4 µs\n"
    "negative width: 3.83333 µs\n"
    "duty cycle:     51.0638 %\n";

// The measurements member of the square wave's JSON line, as written.
const char* const squareJson =
    ",\"measurements\":{\"min\":-0.001,\"max\":0.011,\"peakToPeak\":0.012,\"mean\":0.005,"
    "\"rms\":0.006787998458818555,\"acRms\":0.004590961018885161,\"low\":0.0,\"high\":0.01,\"amplitude\":0.01,"
    "\"overshoot\":9.999999999999991,\"undershoot\":10.0,\"risingEdges\":2,\"fallingEdges\":1,"
    "\"riseTime\":1.5916666666666667e-06,\"fallTime\":1.5833333333333331e-06,\"period\":7.833333333333332e-06,"
    "\"frequency\":127659.57446808513,\"positiveWidth\":4e-06,\"negativeWidth\":3.833333333333333e-06,"
    "\"dutyCycle\":51.06382978723405}}\n";

// The block's lines from "min:" on.
std::string figureLines(const std::string& block)
{
    // A block without figures gives an empty string, so the comparison in the caller fails with a
    // readable difference instead of substr throwing on npos.
    std::size_t at = block.find("min:");
    return at == std::string::npos ? "" : block.substr(at);
}

}  // namespace

TEST(InfoMeasure, GivesTheFiguresInTheBlockTheJsonAndTheTable)
{
    TempDir dir;
    writeFileBytes(dir.file("sq.wfm"), squareWave());
    expectRun(runProgram(dir.path(), {"info", "--measure", "sq.wfm"}), {0, squareBlock, ""});

    // Without --measure the block is the one it always was.
    RunResult plain = runProgram(dir.path(), {"info", "sq.wfm"});
    // The expected text is squareBlock cut off before "min:", which also pins that --measure only
    // appends lines and changes none above them.
    EXPECT_EQ(std::string(squareBlock).substr(0, std::string(squareBlock).find("min:")), plain.out);

    // JSON carries the doubles in full where the block rounds to six digits: the overshoot is
    // 9.999999999999991 here and 10 % there.
    RunResult json = runProgram(dir.path(), {"info", "--measure", "--json", "sq.wfm"});
    EXPECT_EQ(0, json.status);
    EXPECT_EQ("", json.err);
    RunResult bare = runProgram(dir.path(), {"info", "--json", "sq.wfm"});
    // An empty output has to stop the test, since size() - 2 would wrap round. The two characters
    // dropped are the closing brace and the newline; squareJson starts with a comma and brings its
    // own ending, one brace for the measurements and one for the line's object.
    ASSERT_FALSE(bare.out.empty());
    // The object of info --json with the figures as its last member.
    EXPECT_EQ(bare.out.substr(0, bare.out.size() - 2) + squareJson, json.out);
    writeFileText(dir.file("out.jsonl"), json.out);
#ifndef _WIN32
    // keys_unsorted keeps the order of the file, so last proves where the member stands; plain
    // keys would sort the names. tostring comes before join so that numbers and names are joined
    // alike.
    RunResult jq = runCommand(dir.path(), "/usr/bin/jq",
                              {"-r", "[.measurements.risingEdges, .measurements.dutyCycle, (keys_unsorted | last)] | "
                                     "map(tostring) | join(\" \")",
                              "out.jsonl"});
    EXPECT_EQ(0, jq.status) << jq.err;
    EXPECT_EQ("2 51.06382978723405 measurements\n", jq.out);
#endif

    // The same file named twice gives two rows: arguments are not merged.
    expectRun(runProgram(dir.path(), {"info", "--measure", "--table", "sq.wfm", "sq.wfm"}),
              {0,
               "name    kind        points  sample rate  seconds      V/div   frequency  peak-to-peak   rise time  source\n"
               "sq.wfm  short form      13        1 MHz    13 µs  6.4 Volts  127.66 kHz     12 mVolts  1.59167 µs  Ch1\n"
               "sq.wfm  short form      13        1 MHz    13 µs  6.4 Volts  127.66 kHz     12 mVolts  1.59167 µs  Ch1\n",
               ""});
}

TEST(InfoMeasure, UndefinedFiguresAreADashAndNull)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(3);
    // Equal samples leave no second level. What needs only the values stays defined, with a
    // peak-to-peak and an ac rms of 0, and the edge counts are a true 0; what rests on low, high
    // or an edge has no value.
    writeFileBytes(dir.file("flat.wfm"), buildWfm(spec, {0x0100, 0x0100, 0x0100}));
    RunResult block = runProgram(dir.path(), {"info", "--measure", "flat.wfm"});
    EXPECT_EQ(0, block.status);
    EXPECT_EQ("min:            4 mVolts\n"
              "max:            4 mVolts\n"
              "peak-to-peak:   0 Volts\n"
              "mean:           4 mVolts\n"
              "rms:            4 mVolts\n"
              "ac rms:         0 Volts\n"
              "low:            -\n"
              "high:           -\n"
              "amplitude:      -\n"
              "overshoot:      -\n"
              "undershoot:     -\n"
              "rising edges:   0\n"
              "falling edges:  0\n"
              "rise time:      -\n"
              "fall time:      -\n"
              "period:         -\n"
              "frequency:      -\n"
              "positive width: -\n"
              "negative width: -\n"
              "duty cycle:     -\n",
              figureLines(block.out));
    RunResult json = runProgram(dir.path(), {"info", "--measure", "--json", "flat.wfm"});
    EXPECT_NE(std::string::npos,
              json.out.find(",\"measurements\":{\"min\":0.004,\"max\":0.004,\"peakToPeak\":0.0,"
                            "\"mean\":0.004,\"rms\":0.004,\"acRms\":0.0,\"low\":null,\"high\":null,"
                            "\"amplitude\":null,\"overshoot\":null,\"undershoot\":null,\"risingEdges\":0,"
                            "\"fallingEdges\":0,\"riseTime\":null,\"fallTime\":null,\"period\":null,"
                            "\"frequency\":null,\"positiveWidth\":null,\"negativeWidth\":null,\"dutyCycle\":null}}\n"))
        << json.out;
    RunResult table = runProgram(dir.path(), {"info", "--measure", "--table", "flat.wfm"});
    // The end of the row is enough: a dash for the frequency, the defined 0 Volts, a dash for the
    // rise time, then the source.
    EXPECT_NE(std::string::npos, table.out.find("  -       0 Volts          -  Ch1\n")) << table.out;
}

TEST(InfoMeasure, FilesThatMeasureNothingFailAsInfoFailsAndTheRunGoesOn)
{
    TempDir dir;
    const Bytes whole = squareWave();
    // The file ends 44 bytes early.
    writeFileBytes(dir.file("cut.wfm"), Bytes(whole.begin(), whole.end() - 2 - 32 - 10));
    WfmSpec spec;
    spec.header = exampleHeader(4);
    spec.header.minMaxFormat = 97;  // ENV: pairs of a minimum and a maximum
    writeFileBytes(dir.file("env.wfm"), buildWfm(spec, {0, 100, 0, 100}));
    writeFileBytes(dir.file("sq.wfm"), squareWave());
    // The samples are sound here; only the scale is NaN, so each code turns into a voltage that is
    // not finite.
    writeFileBytes(dir.file("nan.wfm"), squareWave(std::numeric_limits<double>::quiet_NaN()));

    // The cut file fails as info fails without --measure.
    RunResult cut = runProgram(dir.path(), {"info", "cut.wfm"});
    EXPECT_EQ(1, cut.status);
    // The message of the plain run serves as the expected one, so its wording isn't repeated here.
    expectRun(runProgram(dir.path(), {"info", "--measure", "cut.wfm"}), {1, "", cut.err});

    // The good file comes last, so its figures can appear only if the run carries on past the
    // others; the status stays 1 all the same.
    RunResult run = runProgram(dir.path(), {"info", "--measure", "--json", "cut.wfm", "env.wfm", "nan.wfm", "sq.wfm"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(cut.err +
                  "veltrane: env.wfm: an envelope record (pairs of a minimum and a maximum) is not measured\n"
                  "veltrane: nan.wfm: the vertical scale makes volts that are not finite: no figures are measured\n",
              run.err);
    const std::size_t nanLine = run.out.find('\n');
    // Without a newline the position would be npos, and the comparison below would hold for any
    // match.
    ASSERT_NE(std::string::npos, nanLine);
    EXPECT_NE(std::string::npos, run.out.find("\"min\":null,") ) << run.out;
    // The null minimum must be in the first line of output: nan.wfm gets its line as well as its
    // message.
    EXPECT_LT(run.out.find("\"min\":null,"), nanLine);
    // The search starts at the end of that first line, so the square wave's figures have to come
    // after it.
    EXPECT_NE(std::string::npos, run.out.find(squareJson, nanLine)) << run.out;
}

#ifndef _WIN32
TEST(InfoMeasure, MeasuresStandardInputAndAPipe)
{
    TempDir dir;
    writeFileBytes(dir.file("sq.wfm"), squareWave());
    std::string expected = squareBlock;
    // Only the name in the "file:" line differs; 6 is the length of "sq.wfm".
    expected.replace(expected.find("sq.wfm"), 6, "-");
    const std::string program = targetCommandText(VELTRANE_BINARY);
    // Redirection hands over a regular file, which can be sought in, while a pipe can only be read
    // forwards. The status of the pipeline is that of its last command, the program.
    const std::string lines[] = {program + " info --measure - < sq.wfm", "cat sq.wfm | " + program + " info --measure -"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        expectRun(runCommand(dir.path(), "/bin/sh", {"-c", line}), {0, expected, ""});
    }
}
#endif
