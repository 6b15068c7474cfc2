// SPDX-License-Identifier: Apache-2.0
// Writing the .npy file: of one record, and of a merged record's channels
// (RecordDescription), both after the one header (npyHeader).
#include "writers/npy_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/output_file.h"
#include "core/streams.h"
#include "writers/block_relay.h"
#include "writers/merged_writer.h"
#include "writers/sample_writer.h"

std::string npyHeader(std::uint32_t rows, std::size_t columns)
{
    std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(rows) + ", " +
                       std::to_string(columns) + "), }";
    std::size_t length = dict.size() + 1;
    std::size_t padded = (10 + length + 63) / 64 * 64 - 10;
    dict.append(padded - length, ' ');
    dict += '\n';
    const char magic[10] = {'\x93', 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<char>(dict.size() & 0xFF),
                            static_cast<char>(dict.size() >> 8)};
    return std::string(magic, sizeof magic) + dict;
}

namespace {

class NpyWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        name_ = input.outName;
        axis_ = TimeAxis(conversion_.header, conversion_.extended);
        volts_ = VoltScale(conversion_.header);
        std::string header = npyHeader(input.points, 2);
        std::fwrite(header.data(), 1, header.size(), out_);
        if (!checkStream(out_, name_))
            return failure_;
        relay_ = makeWriteRelay(16 * rowsPerBlock, relayThreaded(input.points, conversion_.settings.writeThread), out_);
        block_ = relay_->next();
        rows_ = block_->bytes.get();
        return Status::success();
    }

    bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) override
    {
        // Copies of the scales and the fill: the rows' bytes could alias
        // the members.
        const TimeAxis axis = axis_;
        const VoltScale volts = volts_;
        while (count > 0) {
            // The rows that fit in the block being filled, in a loop of
            // their own; then the full block goes to the relay.
            std::size_t n = std::min(count, rowsPerBlock - fill_);
            unsigned char* rows = rows_ + 16 * fill_;
            for (std::size_t k = 0; k < n; ++k) {
                putLittleDouble(rows + 16 * k, axis.at(first + static_cast<std::uint32_t>(k)));
                putLittleDouble(rows + 16 * k + 8, volts.at(values[k]));
            }
            fill_ += n;
            first += static_cast<std::uint32_t>(n);
            values += n;
            count -= n;
            if (fill_ == rowsPerBlock && !flush())
                return false;
        }
        return true;
    }

    Status samplesEnd() override { return relayEnd(*relay_, name_); }

    Status end(const ChecksumCheck*) override
    {
        if (flush()) {
            if (int error = relay_->finish())
                failWrite(name_, error);
        }
        return failure_;
    }

private:
    static constexpr std::size_t rowsPerBlock = 4096;

    // Hands the rows filled to the relay, which writes them, and takes the
    // next block to fill. False when the relay failed.
    bool flush()
    {
        if (block_ == nullptr)
            return failWrite(name_, relay_->failure());
        RelayBlock& block = *block_;
        block.count = 16 * fill_;
        fill_ = 0;
        relay_->put();
        block_ = relay_->next();
        if (block_ == nullptr)
            return failWrite(name_, relay_->failure());
        rows_ = block_->bytes.get();
        return true;
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    TimeAxis axis_;
    VoltScale volts_;
    std::unique_ptr<BlockRelay> relay_;  // writes the rows
    RelayBlock* block_ = nullptr;         // the block being filled
    unsigned char* rows_ = nullptr;       // its bytes
    std::size_t fill_ = 0;                // rows filled
};

}  // namespace

std::unique_ptr<OutputWriter> makeNpyWriter(Conversion& c)
{
    return std::make_unique<NpyWriter>(c);
}

// The merged record as a .npy file: little-endian doubles of shape
// (N, 1 + channels), one row a point: its time in seconds, then each
// channel's volts, the same doubles as the single record's export.

namespace {

class MergedNpyWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        axis_ = record.timeAxis;
        volts_.clear();
        for (const ChannelDescription& channel : record.channels)
            volts_.push_back(channel.volts);
        std::string header = npyHeader(record.points, 1 + volts_.size());
        if (!writeBytes(header.data(), header.size()))
            return writeFailure(name_, errno);
        return Status::success();
    }

    Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                 std::size_t count) override
    {
        const std::size_t columns = 1 + volts_.size();
        rows_.resize(8 * columns * count);
        unsigned char* row = rows_.data();
        for (std::size_t i = 0; i < count; ++i, row += 8 * columns) {
            putLittleDouble(row, axis_.at(first + static_cast<std::uint32_t>(i)));
            for (std::size_t k = 0; k < volts_.size(); ++k)
                putLittleDouble(row + 8 * (k + 1), volts_[k].at(values[k][i]));
        }
        if (!writeBytes(rows_.data(), rows_.size()))
            return writeFailure(name_, errno);
        return Status::success();
    }

    Status end() override { return Status::success(); }

private:
    bool writeBytes(const void* bytes, std::size_t n)
    {
        if (n != 0)
            std::fwrite(bytes, 1, n, out_);
        return !std::ferror(out_);
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    TimeAxis axis_;
    std::vector<VoltScale> volts_;
    std::vector<unsigned char> rows_;  // the rows of a block
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedNpyWriter(const FormOptions&)
{
    return std::make_unique<MergedNpyWriter>();
}
