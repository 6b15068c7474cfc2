// SPDX-License-Identifier: Apache-2.0
// Large records converted on several threads: text outputs formatted on
// several threads, binary outputs and exports written on a thread of their
// own. The output files, messages and exit status must be those of one
// thread, byte for byte, for whole files, for files cut inside the samples
// and for outputs that fail. VELTRANE_THREADS sets the number of threads of
// each run.
#include "support/harness.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The program built under AddressSanitizer (a debug build), or run under an
// emulator, takes seconds for each of these records: there, only the first
// cases and cuts run. The ThreadSanitizer build runs them all.
#if defined(__SANITIZE_ADDRESS__) || defined(VELTRANE_TESTS_EMULATED)
constexpr std::size_t sanitizerCases = 4;
#else
constexpr std::size_t sanitizerCases = 0;
#endif

// A record long enough for the threads: past a million points and not a
// whole number of blocks.
constexpr std::uint32_t points = 1'048'583;

enum class Kind { shortForm, extendedForm, isf8, isf16Lsb };

// Words that reach nearly every 16-bit value (a sine with a pseudo-random
// part), so that every value text is used; one-byte kinds keep the high
// byte.
std::vector<std::uint16_t> noisySamples(bool byteSamples)
{
    std::vector<std::uint16_t> samples(points);
    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < points; ++i) {
        state = state * 1103515245u + 12345u;
        auto w = static_cast<std::uint16_t>(sineWord(i, 4096) / 2 + (state >> 17));
        samples[i] = byteSamples ? static_cast<std::uint16_t>(w >> 8) : w;
    }
    return samples;
}

struct Input {
    std::string name;
    Bytes file;
    std::size_t samplesAt;  // where the first sample's bytes are
    std::size_t sampleBytes;
};

Input makeInput(Kind kind)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    switch (kind) {
    case Kind::shortForm: {
        Bytes file = buildWfm(spec, noisySamples(false));
        std::size_t digits = static_cast<std::size_t>(file[7] - '0');
        return {"big.wfm", file, 7 + 1 + digits + 8 + 124 + 32, 2};
    }
    case Kind::extendedForm: {
        spec.extended = true;
        spec.header.acqLength = points;
        spec.header.acqZoom = 1.0;
        spec.header.acqTrigPos = 0.25;
        spec.header.acqTrigPosRelRecLen = 0.25;
        spec.header.acqCharge = 6;
        spec.header.acqState = 1;
        Bytes file = buildWfm(spec, noisySamples(true));
        std::size_t digits = static_cast<std::size_t>(file[7] - '0');
        return {"big.wf1", file, 7 + 1 + digits + 8 + 196 + 6, 1};
    }
    case Kind::isf8: {
        std::string preamble = isfPreamble(points, false, false);
        return {"big.isf", buildIsf(preamble, noisySamples(true), false, false), preamble.size(), 1};
    }
    case Kind::isf16Lsb:
        break;
    }
    std::string preamble = isfPreamble(points, true, true);
    return {"big.isf", buildIsf(preamble, noisySamples(false), true, true), preamble.size(), 2};
}

// Where a run writes its output: to a file, to a file under a file-size
// limit of 1 MiB (SIGXFSZ ignored, so that the writes past it fail), or to
// a device, which is not read back.
enum class Into { file, limitedFile, device };

struct Conversion {
    RunResult result;
    bool exists = false;
    Bytes output;
};

// Runs the program on the given number of threads.
Conversion convert(const TempDir& dir, const char* threads, const std::vector<std::string>& args,
                   const std::string& output, Into into = Into::file)
{
    ThreadCount count(threads);
    Conversion run;
    if (into == Into::limitedFile) {
        std::vector<std::string> limited = {
            "-c", "trap '' XFSZ; ulimit -f 2048; exec " + targetCommandText(VELTRANE_BINARY) + " \"$@\"", "sh"};
        limited.insert(limited.end(), args.begin(), args.end());
        run.result = runCommand(dir.path(), "/bin/sh", limited);
    } else {
        run.result = runProgram(dir.path(), args);
    }
    if (into != Into::device) {
        run.exists = fileExists(dir.file(output));
        run.output = readFileBytes(dir.file(output));
    }
    return run;
}

void expectSameRun(const Conversion& one, const Conversion& many)
{
    EXPECT_EQ(one.result.status, many.result.status);
    EXPECT_EQ(one.result.out, many.result.out);
    EXPECT_EQ(one.result.err, many.result.err);
    EXPECT_EQ(one.exists, many.exists);
    EXPECT_EQ(one.output.size(), many.output.size());
    EXPECT_TRUE(one.output == many.output) << "the outputs differ";
}

// How an output holds the samples, for counting those before a cut: as
// lines, as entries of the ASCII list, as one or two bytes each, or in an
// export, which goes through a temporary and is left only when the
// conversion succeeds.
enum class Holds { lines, entries, oneByte, twoBytes, exported };

struct Case {
    Kind kind;
    std::vector<std::string> options;
    const char* output;
    Holds holds;
};

// The first four take each path: text formatted on several threads, then
// a binary output and an export written on a thread of their own.
const Case cases[] = {
    {Kind::shortForm, {"-l"}, "big.csv", Holds::lines},
    {Kind::shortForm, {"-m"}, "big.dat", Holds::lines},
    {Kind::shortForm, {}, "big.isf", Holds::oneByte},
    {Kind::shortForm, {"--npy"}, "big.npy", Holds::exported},

    {Kind::shortForm, {"-b-"}, "big.asc", Holds::entries},
    {Kind::shortForm, {"-b-", "-8-"}, "big.asc", Holds::entries},
    {Kind::extendedForm, {"-l"}, "big.csv", Holds::lines},
    {Kind::isf8, {"-b-"}, "big.asc", Holds::entries},
    {Kind::isf16Lsb, {"-m"}, "big.csv", Holds::lines},
    {Kind::isf16Lsb, {"-l", "-s"}, "big.csv", Holds::lines},

    // The binary forms: converted, or the input's bytes unchanged (8-bit
    // from one-byte samples, 16-bit in the input's byte order).
    {Kind::shortForm, {"-8-"}, "big.isf", Holds::twoBytes},
    {Kind::shortForm, {"-r"}, "big.wav", Holds::oneByte},
    {Kind::shortForm, {"-r", "-8-", "-s-"}, "big.wav", Holds::twoBytes},
    {Kind::extendedForm, {}, "big.isf", Holds::oneByte},
    {Kind::extendedForm, {"-r"}, "big.wav", Holds::oneByte},
    {Kind::isf8, {"-w"}, "big.wfm", Holds::twoBytes},
    {Kind::isf8, {"-r"}, "big.wav", Holds::oneByte},
    {Kind::isf16Lsb, {"-w"}, "big.wfm", Holds::twoBytes},
    {Kind::isf16Lsb, {"-r"}, "big.wav", Holds::oneByte},
    {Kind::isf16Lsb, {"-r", "-8-"}, "big.wav", Holds::twoBytes},

    {Kind::shortForm, {"--wav"}, "big.wav", Holds::exported},
    {Kind::isf16Lsb, {"--npy"}, "big.npy", Holds::exported},
    {Kind::isf16Lsb, {"--wav"}, "big.wav", Holds::exported},
};

// The cases a test runs: all, or the first few in a sanitizer build.
std::vector<Case> casesToRun()
{
    std::size_t count = std::size(cases);
    if (sanitizerCases != 0)
        count = sanitizerCases;
    return std::vector<Case>(std::begin(cases), std::begin(cases) + static_cast<std::ptrdiff_t>(count));
}

std::string describe(const Case& c)
{
    std::string text = "input kind " + std::to_string(static_cast<int>(c.kind));
    for (const std::string& o : c.options)
        text += " " + o;
    return text;
}

std::vector<std::string> withFile(std::vector<std::string> options, const std::string& file)
{
    options.push_back(file);
    return options;
}

std::string creating(const Input& input, const Case& c)
{
    return std::string(input.name.substr(4) == "isf" ? "Creating2 " : "Creating ") + c.output + "\n";
}

TEST(ThreadedConversion, WholeRecordsAreThoseOfOneThread)
{
    for (const Case& c : casesToRun()) {
        SCOPED_TRACE(describe(c));
        TempDir dir;
        Input input = makeInput(c.kind);
        writeFileBytes(dir.file(input.name), input.file);
        Conversion one = convert(dir, "1", withFile(c.options, input.name), c.output);
        ASSERT_EQ(0, one.result.status) << one.result.err;
        ASSERT_TRUE(one.exists);
        for (const char* threads : {"4", "7"}) {
            SCOPED_TRACE(std::string(threads) + " threads");
            expectSameRun(one, convert(dir, threads, withFile(c.options, input.name), c.output));
        }
    }
}

// The samples' share of the output from byte begin to its end, in what
// the output holds them as: lines, the ASCII list's entries (one more than
// the commas), or bytes.
std::size_t unitsIn(const Bytes& output, std::size_t begin, Holds holds)
{
    if (holds == Holds::oneByte || holds == Holds::twoBytes)
        return output.size() - begin;
    bool lines = holds == Holds::lines;
    std::size_t count = 0;
    for (std::size_t i = begin; i < output.size(); ++i)
        count += output[i] == (lines ? '\n' : ',');
    return lines ? count : count + (output.size() > begin ? 1 : 0);
}

TEST(ThreadedConversion, CutRecordsWriteTheSamplesBeforeTheCutThenFail)
{
    for (const Case& c : casesToRun()) {
        SCOPED_TRACE(describe(c));
        TempDir dir;
        Input input = makeInput(c.kind);
        writeFileBytes(dir.file(input.name), input.file);
        Conversion whole = convert(dir, "1", withFile(c.options, input.name), c.output);
        ASSERT_EQ(0, whole.result.status);
        // The preamble: what a cut right at the first sample leaves.
        writeFileBytes(dir.file(input.name), Bytes(input.file.begin(), input.file.begin() + static_cast<std::ptrdiff_t>(input.samplesAt)));
        std::size_t preamble = convert(dir, "1", withFile(c.options, input.name), c.output).output.size();
        // A failed export leaves an existing output as it was: start
        // without one.
        ASSERT_EQ(0, std::remove(dir.file(c.output).c_str()));

        // Inside the first block, on and beside a block boundary of the
        // text forms, on one of the binary forms and exports (of one-byte
        // and of two-byte samples), in the middle, inside a two-byte
        // sample, and just before the last sample.
        std::vector<std::size_t> cuts = {1, 8192, 8193, 1 << 18, 1 << 19, points / 2, points - 1};
        if (sanitizerCases != 0)
            cuts = {8193, points - 1};
        for (std::size_t kept : cuts) {
            for (std::size_t within = 0; within < input.sampleBytes; ++within) {
                std::size_t cut = input.samplesAt + kept * input.sampleBytes + within;
                SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
                writeFileBytes(dir.file(input.name), Bytes(input.file.begin(), input.file.begin() + static_cast<std::ptrdiff_t>(cut)));
                Conversion one = convert(dir, "1", withFile(c.options, input.name), c.output);
                Conversion many = convert(dir, "4", withFile(c.options, input.name), c.output);
                expectSameRun(one, many);
                EXPECT_EQ(1, many.result.status);
                EXPECT_EQ(creating(input, c) + "Error Converting " + input.name + "\n", many.result.err);
                if (c.holds == Holds::exported) {
                    // Nothing left, no temporary either.
                    EXPECT_FALSE(many.exists);
                    EXPECT_EQ(std::vector<std::string>{input.name}, listDir(dir.path()));
                    continue;
                }
                // Exactly the samples before the cut, as the whole record
                // gives them.
                ASSERT_LE(many.output.size(), whole.output.size());
                EXPECT_TRUE(std::equal(many.output.begin(), many.output.end(), whole.output.begin()));
                EXPECT_EQ(kept * (c.holds == Holds::twoBytes ? 2 : 1), unitsIn(many.output, preamble, c.holds));
            }
        }
    }
}

TEST(ThreadedConversion, FailedOutputsEndAsOnOneThread)
{
    for (const Case& c : casesToRun()) {
        SCOPED_TRACE(describe(c));
        TempDir dir;
        Input input = makeInput(c.kind);
        writeFileBytes(dir.file(input.name), input.file);
        // A full disk: nothing is written and the first write fails.
        ASSERT_EQ(0, symlink("/dev/full", dir.file(c.output).c_str()));
        Conversion one = convert(dir, "1", withFile(c.options, input.name), c.output, Into::device);
        Conversion many = convert(dir, "4", withFile(c.options, input.name), c.output, Into::device);
        expectSameRun(one, many);
        EXPECT_EQ(1, many.result.status);
        EXPECT_EQ(creating(input, c) + "Write Error on " + c.output + "\n", many.result.err);
        ASSERT_EQ(0, unlink(dir.file(c.output).c_str()));

        // A file-size limit of 1 MiB: the writes fail there, and the file
        // holds its first MiB and nothing formatted after the failure; an
        // export leaves nothing. With --verbose, the reason is that of the
        // write that failed.
        std::vector<std::string> verbose = withFile(c.options, input.name);
        verbose.insert(verbose.begin(), "--verbose");
        Conversion limitedOne = convert(dir, "1", verbose, c.output, Into::limitedFile);
        Conversion limitedMany = convert(dir, "4", verbose, c.output, Into::limitedFile);
        expectSameRun(limitedOne, limitedMany);
        EXPECT_EQ(1, limitedMany.result.status);
        EXPECT_EQ(creating(input, c) + "veltrane: " + c.output + ": " + std::strerror(EFBIG) + "\nWrite Error on " +
                      c.output + "\n",
                  limitedMany.result.err);
        if (c.holds == Holds::exported) {
            EXPECT_FALSE(limitedMany.exists);
            EXPECT_EQ(std::vector<std::string>{input.name}, listDir(dir.path()));
            continue;
        }
        Conversion whole = convert(dir, "1", withFile(c.options, input.name), c.output);
        ASSERT_EQ(0, whole.result.status);
        EXPECT_EQ(std::size_t{1} << 20, limitedMany.output.size());
        EXPECT_TRUE(std::equal(limitedMany.output.begin(), limitedMany.output.end(), whole.output.begin()));
    }
}

}  // namespace
