// SPDX-License-Identifier: Apache-2.0
// Writing the .pwl file. The lines are made a block of samples at a time,
// as the spreadsheet lines are: each time formatted in turn, each value's
// text (" V\n") taken from a table by the sample's value, and a large
// record's blocks formatted on several threads (writers/parallel_text.h).
#include "writers/pwl_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/conversion.h"
#include "header/waveform_header.h"
#include "writers/export_writer.h"
#include "writers/number_format.h"
#include "writers/output_writer.h"
#include "writers/parallel_text.h"
#include "writers/preamble_writer.h"
#include "writers/sample_loops.h"
#include "writers/text_escape.h"

namespace {

// The longest number of a line: "-2.2250738585072014e-308".
constexpr std::size_t longestNumber = 24;
// The most bytes a line takes: the time, then " V\n".
constexpr std::size_t lineBytes = longestNumber + 1 + longestNumber + 1;
static_assert(longestNumber + 2 < sizeof ValueText::text, "a value's text and its slack fit an entry");

// The value texts of one record, " V\n" by the sample's value v: formatted
// the first time each is asked for, or all at once before several threads
// read them.
class PwlValueTexts {
public:
    explicit PwlValueTexts(const VoltScale& volts) : volts_(volts), table_(new ValueText[65536]), known_{} {}

    const ValueText& operator[](std::uint16_t v)
    {
        std::uint64_t& bits = known_[v >> 6];
        std::uint64_t bit = std::uint64_t{1} << (v & 63);
        if ((bits & bit) == 0) {
            fill(v);
            bits |= bit;
        }
        return table_[v];
    }

    // Formats every value that the samples can have: the 256 of one-byte
    // samples (their byte high in v), or all 65,536.
    void fillAll(bool byteSamples)
    {
        const unsigned step = byteSamples ? 256 : 1;
        for (unsigned v = 0; v < 65536; v += step)
            fill(static_cast<std::uint16_t>(v));
    }
    const ValueText& filled(std::uint16_t v) const { return table_[v]; }

private:
    void fill(std::uint16_t v)
    {
        ValueText& entry = table_[v];
        char number[formatRoom];
        char* last = formatShortest(number, volts_.at(static_cast<std::int16_t>(v)));
        char* end = entry.text;
        *end++ = ' ';
        for (const char* c = number; c != last; ++c)
            *end++ = *c;
        *end++ = '\n';
        entry.length = static_cast<unsigned char>(end - entry.text);
    }

    VoltScale volts_;
    std::unique_ptr<ValueText[]> table_;
    std::uint64_t known_[65536 / 64];
};

// The lines of the n samples of in, the first of which is number first, at
// out (room for n x lineBytes + blockSlack); returns the end of the text.
template <SampleBytes bytes, typename Texts>
inline char* pwlLines(std::uint32_t first, const unsigned char* in, std::size_t n, double interval, Texts&& text,
                      char* out)
{
    for (std::size_t k = 0; k < n; ++k) {
        out = formatShortest(out, static_cast<double>(first + static_cast<std::uint32_t>(k)) * interval);
        const ValueText& t = text(sampleValue<bytes>(in, k));
        std::memcpy(out, t.text, sizeof t.text);
        out += t.length;
    }
    return out;
}

struct PwlTarget {
    std::FILE* output;
    double interval;      // seconds per point
    VoltScale volts;
    unsigned textThreads;  // the threads that format a large record's lines
    ReadCount* read;       // where the bytes read are counted; null when nowhere
};

template <SampleBytes bytes, typename Sum>
[[gnu::noinline]] SampleRun pwlSamples(const PwlTarget& target, std::FILE* input, std::uint32_t points,
                                       unsigned& checksum, Sum sum)
{
    using namespace sample_loop;
    constexpr std::size_t size = sampleSize(bytes);
    constexpr std::size_t blockText = textBlockSamples * lineBytes + blockSlack;
    const double interval = target.interval;
    PwlValueTexts texts(target.volts);
    unsigned total = checksum;
    SampleRun run;
    if (target.textThreads > 1 && points >= parallelTextPoints) {
        texts.fillAll(bytes == SampleBytes::one);
        const PwlValueTexts& shared = texts;
        run.complete = parallelText(
            ParallelTextJob{target.textThreads, points, size, textBlockSamples, blockText},
            [&](std::uint32_t first, unsigned char* block, std::size_t want) {
                std::size_t got = readSamples<size>(input, block, want, target.read);
                total += sum(first, block, got);
                return got;
            },
            [&](std::uint32_t first, const unsigned char* block, std::size_t n, char* out) {
                return pwlLines<bytes>(
                    first, block, n, interval, [&](std::uint16_t v) -> const ValueText& { return shared.filled(v); },
                    out);
            },
            target.output, run.writeFailure);
    } else {
        std::unique_ptr<unsigned char[]> in(new unsigned char[textBlockSamples * size]);
        std::unique_ptr<char[]> out(new char[blockText]);
        run.complete = forEachBlock<size>(
            input, points, textBlockSamples, in.get(), target.read,
            [&](std::uint32_t first, const unsigned char* block, std::size_t n) {
                total += sum(first, block, n);
                char* end = pwlLines<bytes>(
                    first, block, n, interval, [&](std::uint16_t v) -> const ValueText& { return texts[v]; },
                    out.get());
                if (writeBlock(target.output, out.get(), static_cast<std::size_t>(end - out.get())))
                    return true;
                run.writeFailure = failureStatus();
                return false;
            });
        // As after the last sample, also when there was none.
        if (run.writeFailure == 0 && !writeBlock(target.output, nullptr, 0))
            run.writeFailure = failureStatus();
    }
    checksum = total & 0xFFFFu;
    return run;
}

class PwlWriter : public OutputWriter {
public:
    using OutputWriter::OutputWriter;

    Status start(FilePtr& out, const WriterInput& input) override
    {
        out_ = out.get();
        const std::string line =
            pwlCommentLine(input.inName, conversion_.header, conversion_.extended, input.points);
        if (!writeBlock(out_, line.data(), line.size()))
            return writeError(conversion_, input.outName, errno);
        return Status::success();
    }

    SampleRun samples(SampleSource& source) override
    {
        const PwlTarget target{out_, conversion_.header.horzScalePerPoint, VoltScale(conversion_.header),
                               conversion_.settings.textThreads, conversion_.readCount};
        return withSampleLayout(source, [&](auto bytes, auto sum) {
            return pwlSamples<decltype(bytes)::value>(target, source.in, source.points, source.checksum, sum);
        });
    }

    Status finish(const ChecksumCheck*) override { return Status::success(); }

private:
    std::FILE* out_ = nullptr;
};

}  // namespace

std::unique_ptr<OutputWriter> makePwlWriter(Conversion& c)
{
    return std::make_unique<PwlWriter>(c);
}

std::string pwlRefusal(Conversion& c)
{
    const double interval = c.header.horzScalePerPoint;
    if (!(interval > 0) || !std::isfinite(interval))
        return "no increasing times for a sample interval of " + generalText(interval) + " s";
    const std::uint32_t points = pointCount(c.header, c.extended);
    if (points > 1 && !std::isfinite(static_cast<double>(points - 1) * interval))
        return "no finite times for " + std::to_string(points) + " samples of " + generalText(interval) + " s";
    // The volts are linear in the sample's value: finite at both ends of
    // its range, finite for every value.
    const VoltScale volts(c.header);
    if (!std::isfinite(volts.at(-32768)) || !std::isfinite(volts.at(32767)))
        return "no finite volts for the vertical gain, offset and position of the header";
    return {};
}

std::string pwlCommentLine(const std::string& inName, const WaveformHeader& h, bool extended,
                           std::uint32_t points)
{
    std::string line = "* " + shownInMessage(inName) + ": " + sourceName(h);
    if (points == 0)
        return line + ", no samples\n";
    char text[formatRoom];
    char* end = formatShortest(text, sampleTime(h, extended, 0));
    return line + ", first sample at " + std::string(text, end) + " s\n";
}
