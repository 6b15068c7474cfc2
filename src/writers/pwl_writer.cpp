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
    const double interval = target.interval;
    ValueTexts texts(ValueTexts::ShortestLines{}, target.volts);
    unsigned total = checksum;
    constexpr std::size_t blockText = sample_loop::textBlockSamples * lineBytes + blockSlack;
    SampleRun run = sample_loop::valueTextLoop<sampleSize(bytes)>(
        target.output, target.textThreads, target.read, texts, blockText, input, points, total, sum,
        [&](std::uint32_t first, const unsigned char* block, std::size_t n, auto text, char* out) {
            return pwlLines<bytes>(first, block, n, interval, text, out);
        });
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
