// SPDX-License-Identifier: Apache-2.0
// Faults from outside, run through the built program: a full disk under every
// output form, directories and missing files where files belong, every
// truncation of a small valid file of each kind, and declared lengths far
// beyond the data. The program must end with the fixed message and exit
// status 1, never by a signal.
#include "support/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Kind { shortForm, extendedForm, isf8, isf16 };

WfmSpec wfmSpec(Kind kind, std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    if (kind == Kind::extendedForm) {
        spec.extended = true;
        spec.header.acqLength = points;
        spec.header.acqZoom = 1.0;
        spec.header.acqTrigPos = 0.5;
        spec.header.acqTrigPosRelRecLen = 0.5;
        spec.header.acqCharge = 6;
        spec.header.acqState = 1;
    }
    return spec;
}

// A valid file of the kind with the given number of sine samples.
Bytes validFile(Kind kind, std::uint32_t points)
{
    switch (kind) {
    case Kind::shortForm:
        return buildWfm(wfmSpec(kind, points), sineSamples(points, false));
    case Kind::extendedForm:
        return buildWfm(wfmSpec(kind, points), sineSamples(points, true));
    case Kind::isf8:
        return buildIsf(isfPreamble(points, false, false), sineSamples(points, true), false, false);
    case Kind::isf16:
        break;
    }
    return buildIsf(isfPreamble(points, true, false), sineSamples(points, false), true, false);
}

const char* inputName(Kind kind)
{
    switch (kind) {
    case Kind::shortForm:
        return "run.wfm";
    case Kind::extendedForm:
        return "run.wf1";
    default:
        return "run.isf";
    }
}

bool isIsf(Kind kind)
{
    return kind == Kind::isf8 || kind == Kind::isf16;
}

std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

std::vector<std::string> withFile(std::vector<std::string> options, const std::string& file)
{
    options.push_back(file);
    return options;
}

// ---------------------------------------------------------------------------
// A full disk: the output name is a symbolic link to /dev/full.

struct FullDiskCase {
    Kind kind;
    std::vector<std::string> options;
    const char* output;  // the output name the options give
};

const FullDiskCase fullDiskCases[] = {
    {Kind::shortForm, {}, "run.isf"},        {Kind::shortForm, {"-8-"}, "run.isf"},
    {Kind::shortForm, {"-b-"}, "run.asc"},   {Kind::shortForm, {"-r"}, "run.wav"},
    {Kind::shortForm, {"-l"}, "run.csv"},    {Kind::shortForm, {"-m"}, "run.dat"},
    {Kind::extendedForm, {}, "run.isf"},     {Kind::extendedForm, {"-l"}, "run.csv"},
    {Kind::isf8, {"-w"}, "run.wfm"},         {Kind::isf16, {"-x"}, "run.wfm"},
    {Kind::isf8, {"-l"}, "run.csv"},         {Kind::isf16, {"-m"}, "run.csv"},
    {Kind::isf8, {"-r"}, "run.wav"},         {Kind::isf16, {"-r", "-b-"}, "run.asc"},
};

bool writesContainer(const std::vector<std::string>& options)
{
    return !options.empty() && (options[0] == "-w" || options[0] == "-x");
}

// Converts a file of the kind into an output that is a link to /dev/full;
// checks the exit status, the empty standard output and the messages.
void checkFullDisk(Kind kind, const std::vector<std::string>& options, const std::string& output,
                   std::uint32_t points)
{
    TempDir dir;
    writeFileBytes(dir.file(inputName(kind)), validFile(kind, points));
    ASSERT_EQ(0, symlink("/dev/full", dir.file(output).c_str()));
    RunResult run = runProgram(dir.path(), withFile(options, inputName(kind)));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    std::string creating = std::string(isIsf(kind) ? "Creating2 " : "Creating ") + output + "\n";
    std::string writeError = creating + "Write Error on " + output + "\n";
    if (writesContainer(options)) {
        // The container's own parts (header, charge blocks, checksum) fail
        // with the conversion's message, samples and the closing flush with
        // the writers': which comes first depends on where the stream's
        // buffer fills.
        std::string containerError = creating + "Error writing " + output + "\n";
        EXPECT_TRUE(run.err == writeError || run.err == containerError) << run.err;
    } else {
        EXPECT_EQ(writeError, run.err);
    }
}

TEST(FullDisk, EveryOutputFormEndsWithTheWriteErrorAndStatusOne)
{
    // 8 points fit in the stream's buffer: the failure shows at the final
    // flush. 300000 points overflow it: the failure shows while writing.
    for (std::uint32_t points : {8u, 300000u}) {
        for (const FullDiskCase& c : fullDiskCases) {
            SCOPED_TRACE(std::string(inputName(c.kind)) + " " + joined(c.options) + ", " + std::to_string(points) +
                         " points");
            checkFullDisk(c.kind, c.options, c.output, points);
        }
    }
}

TEST(FullDisk, BinaryWaveformContainerFailsAtEveryPart)
{
    // Lengths that put the end of the samples, the trailing charge block and
    // the checksum on a boundary of a stream buffer of any power-of-two size
    // from 4 KiB to 256 KiB, so that the first failed write is a sample, a
    // charge block or the checksum.
    for (std::size_t buffer = 4096; buffer <= 262144; buffer *= 2) {
        for (const char* option : {"-w", "-x"}) {
            std::size_t colon = option[1] == 'x' ? 1 : 0;
            for (std::uint32_t points = static_cast<std::uint32_t>((buffer - 300) / 2); 2 * points < buffer; ++points) {
                std::size_t digits = std::to_string(2 * points + 198).size();
                std::size_t samplesEnd = colon + 7 + 1 + digits + 8 + 124 + 32 + 2 * points;
                // Only the lengths whose trailer (32 + 2 bytes) reaches the boundary.
                if (samplesEnd + 34 < buffer || samplesEnd > buffer)
                    continue;
                SCOPED_TRACE(std::string(option) + ", " + std::to_string(points) + " points");
                checkFullDisk(Kind::isf8, {option}, "run.wfm", points);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Directories and missing files.

TEST(BadPaths, InputThatIsADirectoryFailsAsARead)
{
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("dir.wfm").c_str(), 0700));
    ASSERT_EQ(0, mkdir(dir.file("dir.wf1").c_str(), 0700));
    ASSERT_EQ(0, mkdir(dir.file("dir.isf").c_str(), 0700));

    RunResult wfm = runProgram(dir.path(), {"dir.wfm"});
    EXPECT_EQ(1, wfm.status);
    EXPECT_EQ("", wfm.out);
    EXPECT_EQ("Error Converting dir.wfm\n", wfm.err);

    RunResult wf1 = runProgram(dir.path(), {"-l", "dir.wf1"});
    EXPECT_EQ(1, wf1.status);
    EXPECT_EQ("Error Converting dir.wf1\n", wf1.err);

    RunResult isf = runProgram(dir.path(), {"-l", "dir.isf"});
    EXPECT_EQ(1, isf.status);
    EXPECT_EQ("", isf.out);
    EXPECT_EQ("Error reading ISF waveform preamble in dir.isf\nError Converting dir.isf\n", isf.err);

    // Nothing was created beside the directories.
    EXPECT_EQ((std::vector<std::string>{"dir.isf", "dir.wf1", "dir.wfm"}), listDir(dir.path()));
}

TEST(BadPaths, OutputNameThatIsADirectoryFailsAtTheOpen)
{
    struct Case {
        Kind kind;
        std::vector<std::string> options;
        const char* output;
        const char* creating;
    };
    const Case cases[] = {
        {Kind::shortForm, {}, "run.isf", "Creating run.isf\n"},
        {Kind::extendedForm, {"-l"}, "run.csv", "Creating run.csv\n"},
        {Kind::isf8, {"-w"}, "run.wfm", "Creating2 run.wfm\n"},
        {Kind::isf16, {"-r"}, "run.wav", "Creating2 run.wav\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(inputName(c.kind)) + " " + joined(c.options));
        TempDir dir;
        writeFileBytes(dir.file(inputName(c.kind)), validFile(c.kind, 8));
        ASSERT_EQ(0, mkdir(dir.file(c.output).c_str(), 0700));
        RunResult run = runProgram(dir.path(), withFile(c.options, inputName(c.kind)));
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(std::string(c.creating) + "Error Converting " + inputName(c.kind) + "\n", run.err);
        EXPECT_TRUE(listDir(dir.file(c.output)).empty());
    }
}

TEST(BadPaths, MissingInputFailsAtTheOpen)
{
    TempDir dir;
    const std::vector<std::vector<std::string>> lines = {
        {"missing.wfm"}, {"-l", "missing.wf1"}, {"-l", "missing.isf"},
        // The input is opened before the refusals are considered.
        {"-w", "missing.wfm"}, {"missing.isf"}};
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(joined(args));
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Error Converting " + args.back() + "\n", run.err);
    }
    EXPECT_TRUE(listDir(dir.path()).empty());
}

// ---------------------------------------------------------------------------
// Truncation: every strict prefix of a valid file. The readers read every
// byte of these files, so every prefix fails; the output is opened (and
// announced) once the header image, or the ISF preamble, is complete.

// Where the header ends: the byte after the image, or after the curve block
// header of an ISF preamble.
std::size_t headerEnd(Kind kind, const Bytes& file, std::uint32_t points)
{
    if (isIsf(kind))
        return isfPreamble(points, kind == Kind::isf16, false).size();
    // Magic (7), count digit, count characters, two words, image.
    std::size_t digits = static_cast<std::size_t>(file[7] - '0');
    return 7 + 1 + digits + 8 + (kind == Kind::extendedForm ? 196 : 124);
}

// Raw 8-bit output (-r) of an ISF file cut after `cut` bytes: the high (first)
// byte of every complete sample before the cut. What was written before the
// failure stays in the file.
Bytes rawSamplesBefore(const Bytes& file, std::size_t samplesAt, std::size_t cut, std::size_t sampleBytes)
{
    Bytes raw;
    for (std::size_t i = samplesAt; i + sampleBytes <= cut; i += sampleBytes)
        raw.push_back(file[i]);
    return raw;
}

void checkEveryPrefix(Kind kind, const std::vector<std::vector<std::string>>& settingsList,
                      const std::vector<std::string>& outputs)
{
    const std::uint32_t points = 6;
    const Bytes file = validFile(kind, points);
    const std::string name = inputName(kind);
    const std::size_t opensAt = headerEnd(kind, file, points);
    ASSERT_LT(opensAt, file.size());

    TempDir dir;
    // The whole file converts: the table below is about the prefixes only.
    for (std::size_t s = 0; s < settingsList.size(); ++s) {
        writeFileBytes(dir.file(name), file);
        RunResult whole = runProgram(dir.path(), withFile(settingsList[s], name));
        ASSERT_EQ(0, whole.status) << joined(settingsList[s]) << "\n" << whole.err;
    }

    for (std::size_t length = 0; length < file.size(); ++length) {
        writeFileBytes(dir.file(name), Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
        for (std::size_t s = 0; s < settingsList.size(); ++s) {
            SCOPED_TRACE(joined(settingsList[s]) + ", first " + std::to_string(length) + " of " +
                         std::to_string(file.size()) + " bytes");
            RunResult run = runProgram(dir.path(), withFile(settingsList[s], name));
            ASSERT_NE(-1, run.status) << "ended by a signal";
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("", run.out);
            std::string expected;
            if (length >= opensAt)
                expected = (isIsf(kind) ? "Creating2 " : "Creating ") + outputs[s] + "\n";
            else if (isIsf(kind))
                expected = "Error reading ISF waveform preamble in " + name + "\n";
            EXPECT_EQ(expected + "Error Converting " + name + "\n", run.err);
            if (isIsf(kind) && settingsList[s] == std::vector<std::string>{"-r"} && length >= opensAt) {
                EXPECT_EQ(asText(rawSamplesBefore(file, opensAt, length, kind == Kind::isf16 ? 2 : 1)),
                          asText(readFileBytes(dir.file(outputs[s]))));
            }
        }
    }
}

TEST(Truncation, EveryPrefixOfAShortFormFileFails)
{
    checkEveryPrefix(Kind::shortForm, {{}, {"-l"}}, {"run.isf", "run.csv"});
}

TEST(Truncation, EveryPrefixOfAnExtendedFormFileFails)
{
    checkEveryPrefix(Kind::extendedForm, {{}, {"-l"}}, {"run.isf", "run.csv"});
}

TEST(Truncation, EveryPrefixOfAnIsf8BitFileFails)
{
    checkEveryPrefix(Kind::isf8, {{"-r"}, {"-l"}}, {"run.wav", "run.csv"});
}

TEST(Truncation, EveryPrefixOfAnIsf16BitFileFails)
{
    checkEveryPrefix(Kind::isf16, {{"-r"}, {"-l"}}, {"run.wav", "run.csv"});
}

TEST(Truncation, LongFilesCutInsideTheSamplesFail)
{
    // Samples are read many at a time (64 KiB blocks: 32768 two-byte or
    // 65536 one-byte samples): cut long files at and around powers of two
    // up to past both block sizes, inside a two-byte sample, and in the last
    // sample and the trailer.
    const std::uint32_t points = 70000;
    const Kind kinds[] = {Kind::shortForm, Kind::extendedForm, Kind::isf8, Kind::isf16};
    for (Kind kind : kinds) {
        const Bytes file = validFile(kind, points);
        const std::string name = inputName(kind);
        std::size_t sampleBytes = kind == Kind::shortForm || kind == Kind::isf16 ? 2 : 1;
        std::size_t charge = kind == Kind::shortForm ? 32 : kind == Kind::extendedForm ? 6 : 0;
        std::size_t samplesAt = headerEnd(kind, file, points) + charge;
        std::vector<std::size_t> cuts;
        for (std::size_t k : {1u, 1023u, 1024u, 1025u, 4096u, 8191u, 8192u, 8193u, 16384u, 32767u, 32768u, 32769u,
                              65535u, 65536u, 65537u, 69999u})
            for (std::size_t within = 0; within < sampleBytes; ++within)
                cuts.push_back(samplesAt + k * sampleBytes + within);
        for (std::size_t back = 1; back <= file.size() - samplesAt - points * sampleBytes + 1; ++back)
            cuts.push_back(file.size() - back);

        TempDir dir;
        const std::vector<std::string> options = isIsf(kind) ? std::vector<std::string>{"-r"} : std::vector<std::string>{};
        const std::string output = isIsf(kind) ? "run.wav" : "run.isf";
        for (std::size_t cut : cuts) {
            SCOPED_TRACE(name + ", first " + std::to_string(cut) + " of " + std::to_string(file.size()) + " bytes");
            writeFileBytes(dir.file(name), Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
            RunResult run = runProgram(dir.path(), withFile(options, name));
            ASSERT_NE(-1, run.status) << "ended by a signal";
            EXPECT_EQ(1, run.status);
            EXPECT_EQ(std::string(isIsf(kind) ? "Creating2 " : "Creating ") + output + "\nError Converting " + name +
                          "\n",
                      run.err);
            if (isIsf(kind)) {
                EXPECT_EQ(rawSamplesBefore(file, samplesAt, cut, sampleBytes), readFileBytes(dir.file(output)));
            }
        }
        writeFileBytes(dir.file(name), file);
        RunResult whole = runProgram(dir.path(), withFile(options, name));
        EXPECT_EQ(0, whole.status) << whole.err;
    }
}

// ---------------------------------------------------------------------------
// Declared lengths far beyond the data: the reader must stop at the end of
// the file (or refuse up front), not allocate or loop for the declared size.

TEST(HugeLengths, EndWithTheFailureAfterAFewBytes)
{
    // A file built for four points, then one field of its header image
    // overwritten: the file holds a few bytes of data and its checksum.
    auto wfmWith = [](Kind kind, std::size_t offset, std::uint32_t value, int width) {
        Bytes file = buildWfm(wfmSpec(kind, 4), sineSamples(4, kind == Kind::extendedForm));
        std::size_t image = headerEnd(kind, file, 4) - (kind == Kind::extendedForm ? 196 : 124);
        for (int i = 0; i < width; ++i)
            file[image + offset + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
        return file;
    };
    const Bytes shortHuge = wfmWith(Kind::shortForm, 82, 4294967295u, 4);      // recordLength
    const Bytes extendedHuge = wfmWith(Kind::extendedForm, 112, 4294967295u, 4);  // acqLength
    const Bytes chargeHuge = wfmWith(Kind::extendedForm, 148, 32767, 2);        // acqCharge
    std::string isfHuge = isfPreamble(4, false, false);
    isfHuge.replace(isfHuge.find("NR_PT 4;"), 8, "NR_PT 4294967295;");
    Bytes isfFile(isfHuge.begin(), isfHuge.end());
    for (unsigned char b : {0x10, 0x20, 0x30, 0x40})
        isfFile.push_back(b);

    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        // A binary curve block header cannot announce that many bytes, nor
        // a binary waveform container hold them: refused before the output
        // is created. Without a curve header the reader runs into the end.
        {"h.wfm", shortHuge, {}, "Error Converting h.wfm\n"},
        {"h.wfm", shortHuge, {"-l"}, "Creating h.csv\nError Converting h.wfm\n"},
        {"h.wfm", shortHuge, {"-r"}, "Creating h.wav\nError Converting h.wfm\n"},
        {"h.wf1", extendedHuge, {}, "Error Converting h.wf1\n"},
        {"h.wf1", extendedHuge, {"-l"}, "Creating h.csv\nError Converting h.wf1\n"},
        {"h.wf1", chargeHuge, {"-l"}, "Creating h.csv\nError Converting h.wf1\n"},
        {"h.isf", isfFile, {"-p-"}, "Error Converting h.isf\n"},
        {"h.isf", isfFile, {"-r"}, "Creating2 h.wav\nError Converting h.isf\n"},
        {"h.isf", isfFile, {"-w"}, "Error Converting h.isf\n"},
        {"h.isf", isfFile, {"-l"}, "Creating2 h.csv\nError Converting h.isf\n"},
        {"h.isf", isfFile, {"-r", "-b-"}, "Creating2 h.asc\nError Converting h.isf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + joined(c.options));
        TempDir dir;
        writeFileBytes(dir.file(c.name), c.file);
        RunResult run = runProgram(dir.path(), withFile(c.options, c.name));
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
    }
}

}  // namespace
