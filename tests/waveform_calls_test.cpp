// SPDX-License-Identifier: Apache-2.0
// The library's calls into the converter: a conversion to a named output
// with messages kept, a header and its samples read block by block, and
// conversions on two threads at once, which must write the same bytes as
// the same conversions one after the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/waveform_calls.h"
#include "cli/options.h"
#include "support/harness.h"

namespace {

// Messages kept as text, as a library caller may keep them.
class KeptMessages : public ConversionMessages {
public:
    void note(const std::string& text) override { notes += text; }
    void debug(const std::string& text) override { debugText += text; }
    // Only the form asked for is kept, one line for each call, and not the header's fields.
    void headerDump(const WaveformHeader&, bool extended) override { dumps += extended ? "extended\n" : "short\n"; }

    std::string notes;
    std::string debugText;
    std::string dumps;
};

// The letters are applied in their order to default settings. A refused one fails the calling test
// but does not stop it, since the helper returns a value and cannot use ASSERT.
ConversionSettings settingsOf(const std::vector<const char*>& letters)
{
    ConversionSettings s;
    for (const char* l : letters)
        EXPECT_TRUE(applyOption(l, s)) << l;
    return s;
}

// Samples whose values run through the whole range in a few steps.
std::vector<std::uint16_t> rampSamples(std::uint32_t points)
{
    std::vector<std::uint16_t> samples(points);
    // The values run 13, 7932, 15851 and so on to 63365, then wrap to 5748. The factor is odd, so
    // no value repeats within 65536 samples. For long records the 32-bit product wraps too, which
    // does no harm because the cast keeps just the low 16 bits. From the sixth sample, 39608, some
    // are negative once read as signed.
    for (std::uint32_t k = 0; k < points; ++k)
        samples[k] = static_cast<std::uint16_t>(k * 7919u + 13u);
    return samples;
}

// With corrupt set only the checksum is meant to be wrong: the samples stay as given, so tests can
// still compare their values.
Bytes shortFile(const std::vector<std::uint16_t>& samples, bool corrupt = false)
{
    WfmSpec spec;
    spec.header = exampleHeader(static_cast<std::uint32_t>(samples.size()));
    spec.corruptChecksum = corrupt;
    return buildWfm(spec, samples);
}

// The length of the extended form goes in acqLength, so the header is made for 0 points and the
// size set afterwards. The values are one-byte samples carried in 16-bit words, and callers mask
// them to 0xFF first.
Bytes extendedFile(const std::vector<std::uint16_t>& bytes)
{
    WfmSpec spec;
    spec.extended = true;
    spec.header = exampleHeader(0);
    spec.header.acqLength = static_cast<std::uint32_t>(bytes.size());
    spec.header.acqCharge = 10;
    spec.header.acqTrigPos = 0.25;
    return buildWfm(spec, bytes);
}

TEST(ConvertWaveform, WritesTheNamedOutputAndKeepsItsMessages)
{
    TempDir dir;
    const std::vector<std::uint16_t> samples = rampSamples(300);
    writeFileBytes(dir.file("run.wfm"), shortFile(samples));
    writeFileBytes(dir.file("bad.wfm"), shortFile(samples, true));
    struct Case {
        const char* input;
        std::vector<const char*> letters;
        bool matched;
        std::string before;  // what comes before "Creating <output>"
        std::string after;   // and after it
    };
    // A checksum that does not match is no failure: bad.wfm still converts with a good status, and
    // the mismatch is told by a note after the "Creating" line and by the result. Names here are
    // bare and are widened to full paths below.
    const Case cases[] = {
        {"run.wfm", {"-l"}, true, "", ""},
        {"run.wfm", {"-i"}, true, "run.wfm:\nCh1, DC coupling, 100mVolts/div, 10ms/div, 300 points, Sample mode\n", ""},
        {"bad.wfm", {"-r"}, false, "", "Bad Checksum in bad.wfm, Data may be Invalid\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string input = dir.file(c.input);
        const std::string output = dir.file("elsewhere.out");
        const ConversionSettings settings = settingsOf(c.letters);
        KeptMessages messages;
        ConversionResult result;
        // Both captures must be fetched before the ASSERT below can leave the test, and before the
        // next case starts its own, because googletest allows one capture of a stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Status status = convertWaveform(input, output, settings, messages, &result);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());  // nothing printed
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        ASSERT_TRUE(status.ok()) << status.reason;
        EXPECT_TRUE(result.checksumRead);
        EXPECT_EQ(c.matched, result.checksumMatched());
        std::string notes = c.before + "Creating " + output + "\n" + c.after;
        // The expected text gets the full input path wherever the bare name stands. The search
        // goes on behind the inserted path, since that path itself ends in the bare name and would
        // otherwise be found and widened without end.
        for (std::size_t at = 0; (at = notes.find(c.input, at)) != std::string::npos; at += input.size())
            notes.replace(at, std::string(c.input).size(), input);
        EXPECT_EQ(notes, messages.notes);
        EXPECT_TRUE(fileExists(output));
        EXPECT_FALSE(fileExists(dir.file("run.csv")));  // the output's name is the caller's
    }
}

TEST(ConvertWaveform, GivesWhatFailedAsData)
{
    TempDir dir;
    Bytes whole = shortFile(rampSamples(100));
    // The first 200 bytes take in everything ahead of the samples and 12 of the 100, as the
    // expected reason says.
    writeFileBytes(dir.file("cut.wfm"), Bytes(whole.begin(), whole.begin() + 200));
    writeFileText(dir.file("text.wfm"), "hello");
    writeFileBytes(dir.file("good.wfm"), whole);
    struct Case {
        std::string input;
        std::string output;
        int error;
        std::string name;  // the file whose operation failed
        std::string reason;
        Status::Kind kind;
        std::string message;
    };
    // The name is that of the file that failed, which for "no/dir/out" is the output. "good.txt"
    // is never created, so EINVAL instead of ENOENT shows that the name is judged before the file
    // is opened; it is also the one case of the usage kind.
    const Case cases[] = {
        {"cut.wfm", "out", EIO, "cut.wfm", "the file ends after 12 of 100 samples", Status::Kind::system, ""},
        {"text.wfm", "out", EIO, "text.wfm", "not a waveform file: it begins with \"hello\"", Status::Kind::system, ""},
        {"none.wfm", "out", ENOENT, "none.wfm", "No such file or directory", Status::Kind::system, ""},
        {"good.wfm", "no/dir/out", ENOENT, "no/dir/out", "No such file or directory", Status::Kind::system, ""},
        {"good.txt", "out", EINVAL, "good.txt", "not the name of a waveform file: .wfm, .wf1 or .isf expected",
         Status::Kind::usage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        KeptMessages messages;
        // The result pointer is left out here, as a caller may do.
        Status status = convertWaveform(dir.file(c.input), dir.file(c.output), ConversionSettings{}, messages);
        EXPECT_EQ(c.kind, status.kind);
        EXPECT_FALSE(status.saidAll);
        EXPECT_EQ(c.error, shownError(status));
        EXPECT_EQ(dir.file(c.name), status.name);
        EXPECT_EQ(c.reason, status.reason);
        EXPECT_EQ(c.message, classicLine(status));
    }
}

TEST(ConvertWaveform, AFailedWriteIsTheWriteError)
{
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), shortFile(rampSamples(50)));
    KeptMessages messages;
    // /dev/full opens like a file, but writes to it fail with ENOSPC, so the error has to come
    // from the writing and not from the opening. Unlike the failures above, this one has saidAll
    // set and a classic line of its own.
    Status status = convertWaveform(dir.file("run.wfm"), "/dev/full", settingsOf({"-l"}), messages);
    EXPECT_TRUE(!status.ok() && status.saidAll);
    EXPECT_EQ(ENOSPC, status.error);
    EXPECT_EQ("/dev/full", status.name);
    EXPECT_EQ("Write Error on /dev/full\n", classicLine(status));
}

// The values of every sample, read in blocks of `block`.
struct Read {
    // The status of the last call: good if the samples ran out, otherwise the failure that ended
    // the reading.
    Status status;
    std::vector<std::int16_t> values;
};

// Calls next until it gives no samples or fails. A block that is only partly filled is not the
// end, just a count of 0 is.
Read readAll(WaveformSource& source, std::size_t block)
{
    Read r;
    std::vector<std::int16_t> buffer(block);
    for (;;) {
        std::size_t n = 0;
        r.status = source.next(buffer.data(), block, n);
        // The samples are added before the status is looked at, so those delivered by a failing
        // call are kept. The test of the cut file counts on this.
        r.values.insert(r.values.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        if (!r.status.ok() || n == 0)
            return r;
    }
}

TEST(WaveformSource, GivesTheHeaderThenTheSamplesOwnValues)
{
    TempDir dir;
    const std::vector<std::uint16_t> words = rampSamples(1000);
    std::vector<std::uint16_t> bytes(words.size());
    // The one-byte files hold the low byte of each word, so a single ramp serves as the
    // expectation for all five files.
    for (std::size_t k = 0; k < words.size(); ++k)
        bytes[k] = words[k] & 0xFF;
    writeFileBytes(dir.file("a.wfm"), shortFile(words));
    writeFileBytes(dir.file("b.wfm"), shortFile(words, true));
    writeFileBytes(dir.file("c.wf1"), extendedFile(bytes));
    writeFileBytes(dir.file("d.isf"), buildIsf(isfPreamble(1000, true, true), words, true, true));
    writeFileBytes(dir.file("e.isf"), buildIsf(isfPreamble(1000, false, false), bytes, false, false));
    struct Case {
        const char* name;
        bool extended;
        bool oneByte;
        bool checksumRead;
        bool matched;
    };
    // The ISF rows have no checksum to read and still expect checksumMatched to be true. It
    // therefore means "no mismatch found", and only together with checksumRead does it say that a
    // sum was compared.
    const Case cases[] = {
        {"a.wfm", false, false, true, true},  {"b.wfm", false, false, true, false},
        {"c.wf1", true, true, true, true},    {"d.isf", false, false, false, true},
        {"e.isf", false, true, false, true},
    };
    for (const Case& c : cases) {
        // Blocks of 1 and 7 make many calls, with 6 samples left for the last block of 7 (142 * 7
        // = 994); 1000 fits the record exactly, and 65536 is larger than it. Each size needs a new
        // source, as one read to its end is closed.
        for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{1 << 16}}) {
            SCOPED_TRACE(testing::Message() << c.name << " in blocks of " << block);
            WaveformSource source;
            ASSERT_TRUE(source.open(dir.file(c.name)).ok());
            EXPECT_EQ(c.extended, source.extended());
            EXPECT_EQ(1000u, source.points());
            EXPECT_EQ("Ch1", std::string(source.sourceName()));
            // A find result of 0 means that the summary begins with this text; what follows
            // differs between the files.
            EXPECT_EQ(0u, source.summary().find("Ch1, DC coupling, 100mVolts/div, ")) << source.summary();
            Read r = readAll(source, block);
            ASSERT_TRUE(r.status.ok()) << r.status.reason;
            ASSERT_EQ(1000u, r.values.size());
            for (std::size_t k = 0; k < r.values.size(); ++k) {
                // A one-byte sample is given as the high byte of a 16-bit value. The second word
                // is 7932, or 0x1EFC: a two-byte file gives 7932, a one-byte file gives 0xFC00,
                // which is -1024.
                auto expected = static_cast<std::int16_t>(c.oneByte ? (words[k] & 0xFF) << 8 : words[k]);
                ASSERT_EQ(expected, r.values[k]) << "sample " << k;
            }
            EXPECT_TRUE(source.finished());
            EXPECT_EQ(c.checksumRead, source.result().checksumRead);
            EXPECT_EQ(c.matched, source.result().checksumMatched());
        }
    }
}

TEST(WaveformSource, ASeekGivesTheSamplesFromThereOnWithoutTheChecksum)
{
    TempDir dir;
    const std::vector<std::uint16_t> words = rampSamples(300);
    std::vector<std::uint16_t> bytes(words.size());
    for (std::size_t k = 0; k < words.size(); ++k)
        bytes[k] = words[k] & 0xFF;
    writeFileBytes(dir.file("a.wfm"), shortFile(words));
    writeFileBytes(dir.file("b.wfm"), shortFile(words, true));
    writeFileBytes(dir.file("c.wf1"), extendedFile(bytes));
    writeFileBytes(dir.file("d.isf"), buildIsf(isfPreamble(300, true, true), words, true, true));
    for (const char* name : {"a.wfm", "b.wfm", "c.wf1", "d.isf"}) {
        const bool oneByte = std::string(name) == "c.wf1";
        // 299 leaves a single sample. 300 is one past the last and still a good place to seek to:
        // the reading then gives nothing and counts as finished.
        for (std::uint32_t first : {1u, 177u, 299u, 300u}) {
            SCOPED_TRACE(testing::Message() << name << " from " << first);
            WaveformSource source;
            ASSERT_TRUE(source.open(dir.file(name)).ok());
            ASSERT_TRUE(source.seek(first).ok());
            EXPECT_EQ(first, source.position());
            Read r = readAll(source, 64);
            ASSERT_TRUE(r.status.ok()) << r.status.reason;
            ASSERT_EQ(300u - first, r.values.size());
            for (std::size_t k = 0; k < r.values.size(); ++k) {
                // The expected values start at words[first], so a seek that is off by one sample,
                // or counts two bytes where the file has one, shows at once.
                const std::uint16_t w = words[first + k];
                ASSERT_EQ(static_cast<std::int16_t>(oneByte ? (w & 0xFF) << 8 : w), r.values[k]) << k;
            }
            EXPECT_TRUE(source.finished());
            // The sum is left unread even in the files that carry a good one, since part of the
            // samples was skipped and the rest cannot be held against it.
            EXPECT_FALSE(source.result().checksumRead);
        }
        // Back to the first sample, the checksum is checked again.
        WaveformSource source;
        ASSERT_TRUE(source.open(dir.file(name)).ok());
        // The first seek moves away from the start so that the second has something to undo; a
        // source that merely remembered having been moved would wrongly leave out the checksum.
        ASSERT_TRUE(source.seek(5).ok());
        ASSERT_TRUE(source.seek(0).ok());
        Read r = readAll(source, 64);
        ASSERT_TRUE(r.status.ok()) << r.status.reason;
        EXPECT_EQ(300u, r.values.size());
        // Only the ISF file has no checksum to read, and only b.wfm has one that does not match.
        EXPECT_EQ(std::string(name) != "d.isf", source.result().checksumRead);
        EXPECT_EQ(std::string(name) != "b.wfm", source.result().checksumMatched());
        EXPECT_FALSE(source.seek(1).ok());  // read to its end: closed
    }
    WaveformSource source;
    ASSERT_TRUE(source.open(dir.file("a.wfm")).ok());
    // One past the end is allowed, as tested above, but 301 of 300 samples is refused, here on a
    // source that is still open.
    EXPECT_FALSE(source.seek(301).ok());
}

TEST(WaveformSource, TimesAndVoltsAreTheRecordsOwn)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(4);
    // With 4 points, 50 percent puts time zero at sample 2, so the times expected below are -2,
    // -1, 0 and 1 steps of horzScalePerPoint.
    spec.header.trigPos = 50;
    spec.header.horzOffset = 0;
    spec.header.vertGain = 25.0 * 256.0;  // one volt a step
    spec.header.vertOffset = 2.0;
    spec.header.vertPosDiv = 0.0;
    writeFileBytes(dir.file("a.wfm"), buildWfm(spec, {0x0000, 0x0001, 0xFFFF, 0x8000}));
    WaveformSource source;
    ASSERT_TRUE(source.open(dir.file("a.wfm")).ok());
    Read r = readAll(source, 16);
    ASSERT_EQ(4u, r.values.size());
    // Each volt value is the signed sample plus the offset of 2: 0xFFFF is -1 and gives 1, 0x8000
    // is -32768 and gives -32766. All are whole numbers that a double holds exactly, so they can
    // be compared without a tolerance.
    const double expectedVolts[] = {2.0, 3.0, 1.0, -32766.0};
    // Both are taken after the last sample was read, so they have to outlast the closing of the
    // file.
    const TimeAxis axis = source.timeAxis();
    const VoltScale volts = source.voltScale();
    for (std::uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(expectedVolts[k], volts.at(r.values[k])) << k;
        EXPECT_EQ((static_cast<double>(k) - 2.0) * spec.header.horzScalePerPoint, axis.at(k)) << k;
    }
}

TEST(WaveformSource, ACutFileFailsWithItsReasonAfterTheSamplesItHas)
{
    TempDir dir;
    Bytes whole = shortFile(rampSamples(100));
    // The header and 10 samples.
    const std::size_t samplesAt = whole.size() - 2 - 32 - 200;
    writeFileBytes(dir.file("cut.wfm"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(samplesAt + 21)));
    WaveformSource source;
    // Opening succeeds although the file is short; the loss is reported only when the reading
    // comes to it.
    ASSERT_TRUE(source.open(dir.file("cut.wfm")).ok());
    Read r = readAll(source, 64);
    EXPECT_FALSE(r.status.ok());
    EXPECT_EQ(EIO, r.status.error);
    EXPECT_EQ("the file ends after 10 of 100 samples", r.status.reason);
    EXPECT_EQ(10u, r.values.size());
    EXPECT_FALSE(source.finished());
}

TEST(WaveformSource, APreambleNotConvertedFailsWithItsReasonAlone)
{
    // What the classic command line prints besides the reason, and its
    // early end, are no part of the library's failure.
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    // In the first text the curve is whole, a "#12" block of two bytes, so the refusal comes from
    // the preamble alone. In the last the text stops right after BYT_NR's value, and the reason
    // names that keyword as the last one read.
    const Case cases[] = {
        {"envelope.isf", ":WFMPRE:BYT_NR 1;:WFMPRE:PT_FMT ENV;NR_PT 2;:CURVE #12\x01\x02",
         "peak detect and envelope records with a second WFMPRE keyword are not converted"},
        {"unread.isf", ":WFMPRE:PT_FMT ENV;:WFMPRE:BYT_NR 3;:CURVE #0",
         "the preamble cannot be parsed at BYT_NR: the value \"3\" is not one it takes"},
        {"cut.isf", ":WFMPRE:BYT_NR 1", "the file ends inside the preamble, after BYT_NR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileText(dir.file(c.name), c.text);
        WaveformSource source;
        Status s = source.open(dir.file(c.name));
        // Not saidAll means that the reason is left for the caller to show, and the classic line
        // is accordingly empty.
        EXPECT_TRUE(!s.ok() && !s.saidAll);
        EXPECT_TRUE(s.inData());
        EXPECT_EQ(c.reason, s.reason);
        EXPECT_EQ("", classicLine(s));
    }
}

// One conversion of the threads test: the letters' form, or an export
// kind (which converts from the settings of -l, as the option pass makes
// them).
struct Job {
    std::string input;
    // Used only where kind is standard; an export leaves them aside.
    std::vector<const char*> letters;
    std::string output;
    ExportKind kind = ExportKind::standard;
};

ConversionSettings settingsOf(const Job& job)
{
    if (job.kind == ExportKind::standard)
        return settingsOf(job.letters);
    // The vector is spelled out because a bare {"-l"} could also stand for a Job with that input,
    // and the call would be ambiguous.
    ConversionSettings s = settingsOf(std::vector<const char*>{"-l"});
    s.exportKind = job.kind;
    return s;
}

// Runs the jobs in order; the outputs' names are put in dir.
std::vector<Status> runJobs(const std::vector<Job>& jobs, const std::string& dir)
{
    // There is one status for each job, in the jobs' order, and a failed job does not stop the
    // next. Every conversion has its own messages, so two threads running this share no object of
    // the test's.
    std::vector<Status> statuses;
    for (const Job& job : jobs) {
        KeptMessages messages;
        statuses.push_back(convertWaveform(job.input, dir + "/" + job.output, settingsOf(job), messages));
    }
    return statuses;
}

TEST(ConvertWaveform, TwoThreadsWriteWhatOneAfterTheOtherWrites)
{
    TempDir dir;
    // A record of a million points takes the threaded writer and the
    // parallel text formatting; the small ones the one-thread loops.
    writeFileBytes(dir.file("big.wfm"), shortFile(rampSamples(1000000)));
    writeFileBytes(dir.file("small.wfm"), shortFile(rampSamples(3000)));
    std::vector<std::uint16_t> bytes = rampSamples(2000);
    for (std::uint16_t& b : bytes)
        b &= 0xFF;
    writeFileBytes(dir.file("ext.wf1"), extendedFile(bytes));
    writeFileBytes(dir.file("two.isf"), buildIsf(isfPreamble(5000, true, true), rampSamples(5000), true, true));
    // The two lists read some of the same inputs, big.wfm among them, so both threads may have one
    // file open at once. The output names are all different, as both lists write into the same
    // folder.
    const std::vector<Job> first = {
        {dir.file("big.wfm"), {}, "big.isf"},
        {dir.file("small.wfm"), {"-l"}, "small.csv"},
        {dir.file("ext.wf1"), {"-m"}, "ext.dat"},
        {dir.file("two.isf"), {"-w"}, "two.wfm"},
        {dir.file("big.wfm"), {}, "big.npy", ExportKind::npy},
        {dir.file("ext.wf1"), {}, "ext.svg", ExportKind::svg},
    };
    const std::vector<Job> second = {
        {dir.file("two.isf"), {"-l", "-s-"}, "two.csv"},
        {dir.file("big.wfm"), {"-r", "-8-", "-s-"}, "big.raw"},
        {dir.file("small.wfm"), {"-b-", "-p-"}, "small.asc"},
        {dir.file("ext.wf1"), {"-l"}, "ext.csv"},
        {dir.file("two.isf"), {}, "two.wav", ExportKind::wav},
        {dir.file("small.wfm"), {}, "small.json", ExportKind::json},
    };
    makeDirectory(dir.file("alone"));
    makeDirectory(dir.file("together"));
    // The runs one after the other come first and set the expectation. Statuses are joined first
    // list, then second, and the same order is used for the jobs below, so one index serves all
    // three.
    std::vector<Status> alone = runJobs(first, dir.file("alone"));
    std::vector<Status> aloneSecond = runJobs(second, dir.file("alone"));
    alone.insert(alone.end(), aloneSecond.begin(), aloneSecond.end());

    // The async policy is needed: with the default one the library may put off the work until
    // get(), and the conversions would then never overlap.
    auto a = std::async(std::launch::async, runJobs, first, dir.file("together"));
    auto b = std::async(std::launch::async, runJobs, second, dir.file("together"));
    const auto deadline = defaultDeadline();
    if (a.wait_for(deadline) != std::future_status::ready || b.wait_for(deadline) != std::future_status::ready) {
        // Leaving the test normally would destroy a and b, and a future from std::async waits in
        // its destructor for its thread, so the test would hang instead of failing.
        ADD_FAILURE() << "the conversions did not end within " << deadline.count() << " ms";
        std::abort();  // the threads cannot be stopped, nor waited for
    }
    std::vector<Status> together = a.get();
    std::vector<Status> togetherSecond = b.get();
    together.insert(together.end(), togetherSecond.begin(), togetherSecond.end());

    std::vector<Job> all = first;
    all.insert(all.end(), second.begin(), second.end());
    ASSERT_EQ(all.size(), together.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].output);
        EXPECT_TRUE(alone[i].ok()) << alone[i].reason;
        EXPECT_TRUE(together[i].ok()) << together[i].reason;
        Bytes expected = readFileBytes(dir.file("alone/" + all[i].output));
        // A size above 100 bytes keeps two empty or barely begun outputs from passing as equal.
        EXPECT_LT(100u, expected.size());
        // The outputs lie in different folders, so their bytes may not depend on where they are
        // written. Comparing to a bool keeps the contents out of the failure message; the trace
        // names the output.
        EXPECT_TRUE(expected == readFileBytes(dir.file("together/" + all[i].output)));
    }
}

}  // namespace
