// SPDX-License-Identifier: Apache-2.0
// The merged record as a .wav file: plain PCM (format tag 1, which every
// reader takes, not the extensible form), one 16-bit channel per input in
// the inputs' order, interleaved frame by frame, each sample its own value
// v as the single record's export writes it, at the sample rate the shared
// seconds per point give.
#include "writers/merged_writer.h"

#include <cerrno>

#include "core/output_file.h"
#include "header/waveform_header.h"
#include "writers/export_writer.h"
#include "writers/sample_writer.h"
#include "writers/wav_writer.h"

namespace {

class MergedWavWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const MergedSource& source) override
    {
        out_ = out;
        name_ = name;
        channels_ = source.channels();
        double interval = source.source(0).header().horzScalePerPoint;
        std::uint32_t rate = sampleRateHz(interval);
        if (rate == 0)
            return Status::failure(EINVAL, name_, sampleRateRefusal(interval));
        if (channels_ > 0xFFFF || !wavSizeFits(source.points(), static_cast<unsigned>(channels_)))
            return Status::failure(EFBIG, name_,
                                   "too many samples for a WAV file: " + std::to_string(source.points()) + " of " +
                                       std::to_string(channels_) + " channels");
        unsigned char header[44];
        wavHeader(header, rate, static_cast<unsigned>(channels_), source.points());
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
