// SPDX-License-Identifier: Apache-2.0
// Writing the .mat file. Its layout, every number little-endian:
//
//   128 bytes  the header text (116 bytes, blank-padded), 8 bytes of zeros
//              (no subsystem data), u16 0x0100 (the version), "IM"
//   then one data element per variable: time, volts, codes, header,
//   summary, source.
//
// The elements, the header struct and the check of the output are built
// by the pieces of writers/mat_elements.h, which the merged record's .mat
// shares.
//
// The three sample regions (the values of time, volts and codes) are
// filled block by block at their offsets; the rest is written at the start
// and the end.
#include "writers/mat_writer.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/streams.h"
#include "writers/mat_elements.h"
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
            fail(conversion_.failed(ESPIPE).endingWith("veltrane: " + name_ + ": " + why +
                                                       unplaceableAdvice + "\n"));
            return failure_;
        }
        start_ = positionOf(out_);
        axis_ = TimeAxis(conversion_.header, conversion_.extended);
        volts_ = VoltScale(conversion_.header);

        const WaveformHeader& h = conversion_.header;
        const std::uint64_t n = points_;
        MatBytes head = fileHeader();
        MatBytes timeHead = numericHead("time", mxDOUBLE_CLASS, points_, 1, miDOUBLE, 8 * n);
        MatBytes voltsHead = numericHead("volts", mxDOUBLE_CLASS, points_, 1, miDOUBLE, 8 * n);
        MatBytes codesHead = numericHead("codes", mxINT16_CLASS, points_, 1, miINT16, 2 * n);
        timeAt_ = start_ + static_cast<Offset>(head.size() + timeHead.size());
        voltsAt_ = timeAt_ + static_cast<Offset>(8 * n + voltsHead.size());
        codesAt_ = voltsAt_ + static_cast<Offset>(8 * n + codesHead.size());
        tailAt_ = codesAt_ + static_cast<Offset>(2 * n);

        // What follows the codes: their padding, then the other variables.
        tail_.zeros(static_cast<std::size_t>(padded(2 * n) - 2 * n));
        tail_.append(headerStruct("header", {{&h, conversion_.extended}}));
        tail_.append(charElement("summary", summaryLine(h, conversion_.extended)));
        tail_.append(charElement("source", sourceName(h)));

        MatBytes start = head;
        start.append(timeHead);
        if (!putAt(start_, start.data(), start.size()) ||
            !putAt(timeAt_ + static_cast<Offset>(8 * n), voltsHead.data(), voltsHead.size()) ||
            !putAt(voltsAt_ + static_cast<Offset>(8 * n), codesHead.data(), codesHead.size()))
            return failure_;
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
            if (!putAt(timeAt_ + 8 * index, times, 8 * n) || !putAt(voltsAt_ + 8 * index, vs, 8 * n) ||
                !putAt(codesAt_ + 2 * index, codes, 2 * n))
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
            putAt(tailAt_, tail_.data(), tail_.size());
        return failure_;
    }

private:
    static constexpr std::size_t blockSamples = 8192;

    // Writes count bytes at offset at of the output. False, with the write
    // error kept, when the seek or the write failed.
    bool putAt(Offset at, const unsigned char* bytes, std::size_t count)
    {
        if (at != position_) {
            if (!seekTo(out_, at, SEEK_SET))
                return failWrite(name_, errno);
            position_ = at;
        }
        std::fwrite(bytes, 1, count, out_);
        position_ += static_cast<Offset>(count);
        return checkStream(out_, name_);
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    std::uint32_t points_ = 0;
    TimeAxis axis_;
    VoltScale volts_;
    Offset start_ = 0;     // where the file starts in the output
    Offset position_ = -1; // where the output stands; -1 before the first write
    Offset timeAt_ = 0;    // the first byte of each sample region
    Offset voltsAt_ = 0;
    Offset codesAt_ = 0;
    Offset tailAt_ = 0;    // the padding after the codes
    MatBytes tail_;       // it and the variables after it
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
