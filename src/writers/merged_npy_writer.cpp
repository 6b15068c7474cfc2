// SPDX-License-Identifier: Apache-2.0
// The merged record as a .npy file: little-endian doubles of shape
// (N, 1 + channels), one row a point: its time in seconds, then each
// channel's volts, the same doubles as the single record's export.
#include "writers/merged_writer.h"

#include <cerrno>

#include "core/output_file.h"
#include "writers/npy_writer.h"
#include "writers/sample_writer.h"

namespace {

class MergedNpyWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const MergedSource& source) override
    {
        out_ = out;
        name_ = name;
        axis_ = source.timeAxis();
        volts_.clear();
        for (std::size_t k = 0; k < source.channels(); ++k)
            volts_.push_back(source.voltScale(k));
        std::string header = npyHeader(source.points(), 1 + volts_.size());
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
