// SPDX-License-Identifier: Apache-2.0
// The merged record as a sigrok session file (.sr): one analog channel per
// input in the inputs' order, named by the channels' names, each holding
// its input's volts as 32-bit floats, at the sample rate the shared seconds
// per point give. The archive is the single record's (sigrok_writer.h).
//
// The archive is written as it goes and its entries one after another, so
// the channels are cut into chunks of chunkPoints points: the writer keeps
// the floats of one chunk of every channel, then writes chunk K of channel
// 1, 2, ... in turn. Memory is that chunk of each channel, whatever the
// record's length.
#include "writers/merged_writer.h"

#include <algorithm>
#include <cerrno>

#include "core/output_file.h"
#include "header/waveform_header.h"
#include "writers/export_writer.h"
#include "writers/sample_writer.h"
#include "writers/sigrok_writer.h"

namespace {

class MergedSigrokWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const MergedSource& source) override
    {
        out_ = out;
        name_ = name;
        points_ = source.points();
        double interval = source.source(0).header().horzScalePerPoint;
        std::uint32_t rate = sampleRateHz(interval);
        if (rate == 0)
            return Status::failure(EINVAL, name_, sampleRateRefusal(interval));
        std::vector<std::string> names;
        for (std::size_t k = 0; k < source.channels(); ++k) {
            names.push_back(source.channel(k).name);
            volts_.push_back(source.voltScale(k));
        }
        chunks_.assign(source.channels(), std::vector<unsigned char>());
        for (std::vector<unsigned char>& chunk : chunks_)
            chunk.reserve(4 * static_cast<std::size_t>(std::min<std::uint32_t>(points_, chunkPoints)));
        return check(archive_.start(out_, sigrokMetadata(rate, names)));
    }

    Status block(std::uint32_t, const std::vector<std::vector<std::int16_t>>& values, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count) {
            std::size_t room = chunkPoints - held_;
            std::size_t n = count - done < room ? count - done : room;
            for (std::size_t k = 0; k < chunks_.size(); ++k) {
                std::vector<unsigned char>& chunk = chunks_[k];
                std::size_t at = chunk.size();
                chunk.resize(at + 4 * n);
                const VoltScale volts = volts_[k];
                const std::int16_t* v = values[k].data() + done;
                for (std::size_t i = 0; i < n; ++i)
                    putLittleFloat(chunk.data() + at + 4 * i, volts.at(v[i]));
            }
            held_ += n;
            done += n;
            if (held_ == chunkPoints)
                if (Status s = writeChunks())
                    return s;
        }
        return Status::success();
    }

    Status end() override
    {
        // The last, shorter chunk; an empty record still has its one,
        // empty, chunk of each channel.
        if (held_ > 0 || chunk_ == 0)
            if (Status s = writeChunks())
                return s;
        if (Status s = check(archive_.close()))
            return s;
        if (std::ferror(out_))
            return writeFailure(name_, errno);
        return Status::success();
    }

private:
    static constexpr std::size_t chunkPoints = 1 << 18;  // 1 MiB of floats a channel

    // Writes the chunk held of every channel as the next chunk of each.
    Status writeChunks()
    {
        ++chunk_;
        for (std::size_t k = 0; k < chunks_.size(); ++k) {
            std::vector<unsigned char>& chunk = chunks_[k];
            if (Status s = check(archive_.startEntry(sigrokChunkName(static_cast<unsigned>(k + 1), chunk_),
                                                     chunk.size()) &&
                                 (chunk.empty() || archive_.write(chunk.data(), chunk.size()))))
                return s;
            chunk.clear();
        }
        held_ = 0;
        return Status::success();
    }

    // A success, or how the archive failed: the write error of the output,
    // or the archive's own words.
    Status check(bool ok) const
    {
        if (ok)
            return Status::success();
        switch (archive_.fault()) {
        case SigrokArchive::Fault::none:
        case SigrokArchive::Fault::stream:
            return writeFailure(name_, errno);
        case SigrokArchive::Fault::cannotStart:
            return Status::failure(ENOMEM, name_, "cannot start the archive");
        case SigrokArchive::Fault::archive:
            break;
        }
        return Status::failure(0, name_, archive_.why());
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    SigrokArchive archive_;
    std::uint32_t points_ = 0;
    std::vector<VoltScale> volts_;                  // each channel's
    std::vector<std::vector<unsigned char>> chunks_;  // each channel's floats of the chunk being gathered
    std::size_t held_ = 0;                          // the points in each of them
    unsigned chunk_ = 0;                            // the chunks written of each channel
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedSigrokWriter(const FormOptions&)
{
    if (!sigrokArchivesBuilt())
        return nullptr;
    return std::make_unique<MergedSigrokWriter>();
}
