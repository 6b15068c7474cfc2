// SPDX-License-Identifier: Apache-2.0
// Writing the .wav file. Its layout, every number little-endian:
//
//   "RIFF", u32 size of the rest (36 + 2CN), "WAVE"
//   "fmt ", u32 16, u16 1 (PCM), u16 C channels, u32 rate in Hz,
//           u32 bytes per second, u16 2C bytes per frame, u16 16 bits
//   "data", u32 2CN, then the N frames of C signed 16-bit numbers
//
// The export has one channel; a merged record (its writer below) one per
// input. Both write the one header (wavHeader).
//
// The data chunk is even in length, so no pad byte follows it.
#include "writers/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/output_file.h"
#include "core/streams.h"
#include "header/waveform_header.h"
#include "writers/block_relay.h"
#include "writers/export_writer.h"
#include "writers/little_endian.h"
#include "writers/merged_writer.h"
#include "writers/preamble_writer.h"
#include "writers/sample_writer.h"

namespace {

constexpr std::uint64_t headerRest = 36;  // the RIFF size before the samples

class WavWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        name_ = input.outName;
        unsigned char header[44];
        wavHeader(header, sampleRateHz(conversion_.header.horzScalePerPoint), 1, input.points);
        std::fwrite(header, 1, sizeof header, out_);
        if (!checkStream(out_, name_))
            return failure_;
        relay_ = makeWriteRelay(2 * blockSamples, relayThreaded(input.points, conversion_.settings.writeThread), out_);
        return Status::success();
    }

    bool putSamples(std::uint32_t, const std::int16_t* values, std::size_t count) override
    {
        while (count > 0) {
            std::size_t n = count < blockSamples ? count : blockSamples;
            RelayBlock* next = relay_->next();
            if (next == nullptr)
                return failWrite(name_, relay_->failure());
            RelayBlock& block = *next;
            unsigned char* bytes = block.bytes.get();
            for (std::size_t k = 0; k < n; ++k)
                storeWord<false>(bytes + 2 * k, static_cast<std::uint16_t>(values[k]));
            block.count = 2 * n;
            relay_->put();
            values += n;
            count -= n;
        }
        return true;
    }

    Status samplesEnd() override { return relayEnd(*relay_, name_); }

    Status end(const ChecksumCheck*) override { return failure_; }

private:
    static constexpr std::size_t blockSamples = 1 << 15;

    std::FILE* out_ = nullptr;
    std::string name_;
    std::unique_ptr<BlockRelay> relay_;  // writes the samples
};

}  // namespace

bool wavSizeFits(std::uint32_t points)
{
    return wavSizeFits(points, 1);
}

bool wavSizeFits(std::uint32_t points, unsigned channels)
{
    return headerRest + 2 * static_cast<std::uint64_t>(channels) * points <= 0xFFFFFFFFu;
}

void wavHeader(unsigned char (&header)[44], std::uint32_t rate, unsigned channels, std::uint32_t points)
{
    const std::uint32_t frameBytes = 2 * channels;
    // Above 4,294,967,295 bytes a second the byte rate has no 32-bit value;
    // readers take the frame rate, so the field is given its largest value
    // rather than a wrapped one.
    std::uint64_t byteRate = static_cast<std::uint64_t>(frameBytes) * rate;
    if (byteRate > 0xFFFFFFFFu)
        byteRate = 0xFFFFFFFFu;
    std::uint32_t dataBytes = frameBytes * points;
    const unsigned char start[16] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    std::memcpy(header, start, sizeof start);
    putLittle(header + 4, static_cast<std::uint32_t>(headerRest + dataBytes), 4);
    putLittle(header + 16, 16, 4);
    putLittle(header + 20, 1, 2);  // PCM
    putLittle(header + 22, channels, 2);
    putLittle(header + 24, rate, 4);
    putLittle(header + 28, static_cast<std::uint32_t>(byteRate), 4);
    putLittle(header + 32, frameBytes, 2);
    putLittle(header + 34, 16, 2);
    putLittle(header + 36, 0x61746164u, 4);  // "data"
    putLittle(header + 40, dataBytes, 4);
}

std::string wavRefusal(Conversion& c)
{
    std::string why = sampleRateRefusal(c.header.horzScalePerPoint);
    if (!why.empty())
        return why;
    std::uint32_t points = pointCount(c.header, c.extended);
    if (!wavSizeFits(points))
        return "too many samples for a WAV file: " + std::to_string(points) + " (at most 2147483629)";
    return {};
}

std::unique_ptr<OutputWriter> makeWavWriter(Conversion& c)
{
    return std::make_unique<WavWriter>(c);
}

// The merged record as a .wav file: plain PCM (format tag 1, which every
// reader takes, not the extensible form), one 16-bit channel per input in
// the inputs' order, interleaved frame by frame, each sample its own value
// v as the single record's export writes it, at the sample rate the shared
// seconds per point give.

namespace {

class MergedWavWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        channels_ = record.channels.size();
        double interval = record.channels[0].header.horzScalePerPoint;
        std::uint32_t rate = sampleRateHz(interval);
        if (rate == 0)
            return Status::refusal(Status::Kind::unsupported, name_, sampleRateRefusal(interval));
        if (channels_ > 0xFFFF || !wavSizeFits(record.points, static_cast<unsigned>(channels_)))
            return Status::failure(EFBIG, name_,
                                   "too many samples for a WAV file: " + std::to_string(record.points) + " of " +
                                       std::to_string(channels_) + " channels");
        unsigned char header[44];
        wavHeader(header, rate, static_cast<unsigned>(channels_), record.points);
        std::fwrite(header, 1, sizeof header, out_);
        if (std::ferror(out_))
            return writeFailure(name_, errno);
        return Status::success();
    }

    Status block(std::uint32_t, const std::vector<std::vector<std::int16_t>>& values, std::size_t count) override
    {
        frames_.resize(2 * channels_ * count);
        unsigned char* bytes = frames_.data();
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t k = 0; k < channels_; ++k, bytes += 2)
                storeWord<false>(bytes, static_cast<std::uint16_t>(values[k][i]));
        if (!frames_.empty())
            std::fwrite(frames_.data(), 1, frames_.size(), out_);
        if (std::ferror(out_))
            return writeFailure(name_, errno);
        return Status::success();
    }

    Status end() override { return Status::success(); }

private:
    std::FILE* out_ = nullptr;
    std::string name_;
    std::size_t channels_ = 0;
    std::vector<unsigned char> frames_;  // the frames of a block
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedWavWriter(const FormOptions&)
{
    return std::make_unique<MergedWavWriter>();
}
