// SPDX-License-Identifier: Apache-2.0
// Writing the .mat file, of one record and (below) of a merged record's
// channels. Its layout, every number little-endian:
//
//   128 bytes  the header text (116 bytes, blank-padded), 8 bytes of zeros
//              (no subsystem data), u16 0x0100 (the version), "IM"
//   then one data element per variable: time, volts, codes, header,
//   summary, source.
//
// The elements, the header struct, the check of the output, the writing at
// offsets and the places of the sample regions are the pieces of
// writers/mat_elements.h, which the merged record's .mat (below) shares.
//
// The three sample regions (the values of time, volts and codes) are
// filled block by block at their offsets; the rest is written at the start
// and the end.
#include "writers/mat_writer.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "core/streams.h"
#include "header/waveform_header.h"
#include "writers/mat_elements.h"
#include "writers/merged_writer.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"

namespace {

using namespace mat;

class MatWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        name_ = input.outName;
        points_ = input.points;
        // An output that cannot seek is refused before any byte reaches it.
        std::string why = unplaceable(out_);
        if (!why.empty()) {
            Status refused = conversion_.failed(ESPIPE);
            refused.words = why + unplaceableAdvice;
            fail(refused.shownAs(Status::Line::named, name_).sayingAll());
            return failure_;
        }
        start_ = positionOf(out_);
        axis_ = TimeAxis(conversion_.header, conversion_.extended);
        volts_ = VoltScale(conversion_.header);

        const WaveformHeader& h = conversion_.header;
        const std::uint64_t n = points_;
        // What follows the codes: their padding, then the other variables.
        tail_.zeros(static_cast<std::size_t>(padded(2 * n) - 2 * n));
        tail_.append(headerStruct("header", {{&h, conversion_.extended}}));
        tail_.append(charElement("summary", summaryLine(h, conversion_.extended)));
        tail_.append(charElement("source", sourceName(h)));

        placed_ = PlacedOutput(out_);
        if (int error = putSampleHeads(placed_, start_, points_, 1, regions_)) {
            failWrite(name_, error);
            return failure_;
        }
        timeBytes_.resize(8 * blockSamples);
        voltBytes_.resize(8 * blockSamples);
        codeBytes_.resize(2 * blockSamples);
        return Status::success();
    }

    bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) override
    {
        const TimeAxis axis = axis_;
        const VoltScale volts = volts_;
        while (count > 0) {
            std::size_t n = std::min(count, blockSamples);
            unsigned char* times = timeBytes_.data();
            unsigned char* vs = voltBytes_.data();
            unsigned char* codes = codeBytes_.data();
            for (std::size_t k = 0; k < n; ++k) {
                putLittleDouble(times + 8 * k, axis.at(first + static_cast<std::uint32_t>(k)));
                putLittleDouble(vs + 8 * k, volts.at(values[k]));
                storeWord<false>(codes + 2 * k, static_cast<std::uint16_t>(values[k]));
            }
            const Offset index = static_cast<Offset>(first);
            if (!putAt(regions_.timeAt + 8 * index, times, 8 * n) || !putAt(regions_.voltsAt + 8 * index, vs, 8 * n) ||
                !putAt(regions_.codesAt + 2 * index, codes, 2 * n))
                return false;
            first += static_cast<std::uint32_t>(n);
            values += n;
            count -= n;
        }
        return true;
    }

    Status end(const ChecksumCheck*) override
    {
        if (failure_.ok())
            putAt(regions_.tailAt, tail_.data(), tail_.size());
        return failure_;
    }

private:
    static constexpr std::size_t blockSamples = 8192;

    // Writes count bytes at offset at of the output. False, with the write
    // error kept, when the seek or the write failed.
    bool putAt(Offset at, const unsigned char* bytes, std::size_t count)
    {
        if (int error = placed_.putAt(at, bytes, count))
            return failWrite(name_, error);
        return true;
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    std::uint32_t points_ = 0;
    TimeAxis axis_;
    VoltScale volts_;
    Offset start_ = 0;        // where the file starts in the output
    PlacedOutput placed_;
    SampleRegions regions_;   // the first byte of each sample region, and of the padding after the codes
    MatBytes tail_;           // it and the variables after it
    std::vector<unsigned char> timeBytes_;  // a block of each region
    std::vector<unsigned char> voltBytes_;
    std::vector<unsigned char> codeBytes_;
};

}  // namespace

std::string matRefusal(Conversion& c)
{
    std::uint32_t points = pointCount(c.header, c.extended);
    if (points > matMostPoints)
        return "too many samples for a .mat file: " + std::to_string(points) + " (at most " +
               std::to_string(matMostPoints) + ")";
    return {};
}

std::unique_ptr<OutputWriter> makeMatWriter(Conversion& c)
{
    return std::make_unique<MatWriter>(c);
}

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

namespace {

using namespace mat;

class MergedMatWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        points_ = record.points;
        channels_ = record.channels.size();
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
        axis_ = record.timeAxis;
        volts_.clear();
        std::vector<std::string> names;
        std::vector<HeaderOfRecord> headers;
        for (const ChannelDescription& channel : record.channels) {
            volts_.push_back(channel.volts);
            names.push_back(channel.name);
            headers.push_back({&channel.header, channel.extended});
        }

        const Offset start = positionOf(out_);
        tail_ = MatBytes();
        tail_.zeros(static_cast<std::size_t>(padded(2 * n * k) - 2 * n * k));
        tail_.append(cellOfTexts("channels", names));
        tail_.append(headerStruct("header", headers));

        placed_ = PlacedOutput(out_);
        int error = putSampleHeads(placed_, start, points_, static_cast<std::uint32_t>(channels_), regions_);
        return error != 0 ? writeFailure(name_, error) : Status::success();
    }

    Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                 std::size_t count) override
    {
        const Offset at = static_cast<Offset>(first);
        const Offset column = static_cast<Offset>(points_);
        bytes_.resize(8 * count);
        for (std::size_t i = 0; i < count; ++i)
            putLittleDouble(&bytes_[8 * i], axis_.at(first + static_cast<std::uint32_t>(i)));
        if (Status s = putAt(regions_.timeAt + 8 * at, bytes_.data(), 8 * count); !s.ok())
            return s;
        for (std::size_t c = 0; c < channels_; ++c) {
            const Offset place = static_cast<Offset>(c) * column + at;
            const VoltScale volts = volts_[c];
            for (std::size_t i = 0; i < count; ++i)
                putLittleDouble(&bytes_[8 * i], volts.at(values[c][i]));
            if (Status s = putAt(regions_.voltsAt + 8 * place, bytes_.data(), 8 * count); !s.ok())
                return s;
            for (std::size_t i = 0; i < count; ++i)
                storeWord<false>(&bytes_[2 * i], static_cast<std::uint16_t>(values[c][i]));
            if (Status s = putAt(regions_.codesAt + 2 * place, bytes_.data(), 2 * count); !s.ok())
                return s;
        }
        return Status::success();
    }

    Status end() override { return putAt(regions_.tailAt, tail_.data(), tail_.size()); }

private:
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
    SampleRegions regions_;  // the first byte of each region of values, and of the padding after the codes
    MatBytes tail_;          // it and the variables after it
    std::vector<unsigned char> bytes_;  // a block of one region
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedMatWriter(const FormOptions&)
{
    return std::make_unique<MergedMatWriter>();
}
