// SPDX-License-Identifier: Apache-2.0
// The merged record as a .mat file (level 5, uncompressed, little-endian,
// built by the pieces of writers/mat_elements.h that the single record's
// writer uses too). It holds five variables, for N points of K channels:
//
//   time      N x 1 double  the shared time base's seconds, the doubles of
//                           the single record's export
//   volts     N x K double  each channel's volts, a column a channel
//   codes     N x K int16   each channel's own 16-bit values
//   channels  1 x K cell    the channels' names, each a char array
//   header    1 x K struct  each channel's header fields by their JSON
//                           names, as the single record's header; where
//                           some inputs are of the extended form and some
//                           not, the extended form's own fields are [] in
//                           the others' elements
//
// The arrays are column-major, so channel k's volts and codes are a run of
// their own at k times the column's size into their variable's values:
// each block's time, volts and codes go to their places in the output as
// the blocks come, in memory of a block's size. The output must seek; one
// opened to append is refused as the single record's is. Where the volts,
// 8 bytes a point and channel, would pass the size limit of an element
// (matMostPoints points and channels together), nothing is written.
#include <cerrno>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "header/waveform_header.h"
#include "writers/mat_elements.h"
#include "writers/mat_writer.h"
#include "writers/merged_writer.h"
#include "writers/sample_writer.h"

namespace {

using namespace mat;

class MergedMatWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const MergedSource& source) override
    {
        out_ = out;
        name_ = name;
        points_ = source.points();
        channels_ = source.channels();
        const std::uint64_t n = points_;
        const std::uint64_t k = channels_;
        if (n * k > matMostPoints)
            return Status::failure(EFBIG, name_,
                                   "too many samples for a .mat file: " + std::to_string(n) + " points of " +
                                       std::to_string(k) + " channels (at most " + std::to_string(matMostPoints) +
                                       " points of all channels together)");
        std::string why = unplaceable(out_);
        if (!why.empty())
            return Status::failure(ESPIPE, name_, why + unplaceableAdvice);
        axis_ = source.timeAxis();
        volts_.clear();
        std::vector<std::string> names;
        std::vector<HeaderOfRecord> headers;
        for (std::size_t c = 0; c < channels_; ++c) {
            volts_.push_back(source.voltScale(c));
            names.push_back(source.channel(c).name);
            headers.push_back({&source.source(c).header(), source.source(c).extended()});
        }

        const Offset start = positionOf(out_);
        const auto columns = static_cast<std::uint32_t>(channels_);
        MatBytes head = fileHeader();
        MatBytes timeHead = numericHead("time", mxDOUBLE_CLASS, points_, 1, miDOUBLE, 8 * n);
        MatBytes voltsHead = numericHead("volts", mxDOUBLE_CLASS, points_, columns, miDOUBLE, 8 * n * k);
        MatBytes codesHead = numericHead("codes", mxINT16_CLASS, points_, columns, miINT16, 2 * n * k);
        timeAt_ = start + static_cast<Offset>(head.size() + timeHead.size());
        voltsAt_ = timeAt_ + static_cast<Offset>(8 * n + voltsHead.size());
        codesAt_ = voltsAt_ + static_cast<Offset>(8 * n * k + codesHead.size());
        tailAt_ = codesAt_ + static_cast<Offset>(2 * n * k);

        tail_ = MatBytes();
        tail_.zeros(static_cast<std::size_t>(padded(2 * n * k) - 2 * n * k));
        tail_.append(cellOfTexts("channels", names));
        tail_.append(headerStruct("header", headers));

        placed_ = PlacedOutput(out_);
        head.append(timeHead);
        if (Status s = putAt(start, head.data(), head.size()))
            return s;
        if (Status s = putAt(timeAt_ + static_cast<Offset>(8 * n), voltsHead.data(), voltsHead.size()))
            return s;
        return putAt(voltsAt_ + static_cast<Offset>(8 * n * k), codesHead.data(), codesHead.size());
    }

    Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                 std::size_t count) override
    {
        const Offset at = static_cast<Offset>(first);
        const Offset column = static_cast<Offset>(points_);
        bytes_.resize(8 * count);
        for (std::size_t i = 0; i < count; ++i)
            putLittleDouble(&bytes_[8 * i], axis_.at(first + static_cast<std::uint32_t>(i)));
        if (Status s = putAt(timeAt_ + 8 * at, bytes_.data(), 8 * count))
            return s;
        for (std::size_t c = 0; c < channels_; ++c) {
            const Offset place = static_cast<Offset>(c) * column + at;
            const VoltScale volts = volts_[c];
            for (std::size_t i = 0; i < count; ++i)
                putLittleDouble(&bytes_[8 * i], volts.at(values[c][i]));
            if (Status s = putAt(voltsAt_ + 8 * place, bytes_.data(), 8 * count))
                return s;
            for (std::size_t i = 0; i < count; ++i)
                storeWord<false>(&bytes_[2 * i], static_cast<std::uint16_t>(values[c][i]));
            if (Status s = putAt(codesAt_ + 2 * place, bytes_.data(), 2 * count))
                return s;
        }
        return Status::success();
    }

    Status end() override { return putAt(tailAt_, tail_.data(), tail_.size()); }

private:
    // An output written at offsets; it keeps where it stands so that a
    // write that follows the last one does not seek.
    class PlacedOutput {
    public:
        explicit PlacedOutput(std::FILE* out = nullptr) : out_(out) {}

        // Writes count bytes at offset at; the error number of the seek or
        // the write that failed, otherwise 0.
        int putAt(Offset at, const unsigned char* bytes, std::size_t count)
        {
            if (at != position_) {
                errno = 0;
                if (!seekTo(out_, at, SEEK_SET))
                    return errno != 0 ? errno : EIO;
                position_ = at;
            }
            errno = 0;
            if (count != 0)
                std::fwrite(bytes, 1, count, out_);
            position_ += static_cast<Offset>(count);
            if (std::ferror(out_))
                return errno != 0 ? errno : EIO;
            return 0;
        }

    private:
        std::FILE* out_;
        Offset position_ = -1;  // where the output stands; -1 before the first write
    };

    Status putAt(Offset at, const unsigned char* bytes, std::size_t count)
    {
        int error = placed_.putAt(at, bytes, count);
        return error != 0 ? writeFailure(name_, error) : Status::success();
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    std::uint32_t points_ = 0;
    std::size_t channels_ = 0;
    TimeAxis axis_;
    std::vector<VoltScale> volts_;
    PlacedOutput placed_;
    Offset timeAt_ = 0;  // the first byte of each region of values
    Offset voltsAt_ = 0;
    Offset codesAt_ = 0;
    Offset tailAt_ = 0;  // the padding after the codes
    MatBytes tail_;      // it and the variables after it
    std::vector<unsigned char> bytes_;  // a block of one region
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedMatWriter(const FormOptions&)
{
    return std::make_unique<MergedMatWriter>();
}
