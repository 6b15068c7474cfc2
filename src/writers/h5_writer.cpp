// SPDX-License-Identifier: Apache-2.0
// Writing the HDF5 file, of one record, of a merged record's channels and
// of several captures (H5Archive, a group each): each lays a record out
// through SampleFile (below), which makes the datasets, their scales and
// attributes, and takes the rows a chunk at a time.
#include "writers/h5_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/h5_file.h"
#include "writers/little_endian.h"
#include "writers/merged_writer.h"
#include "writers/record_description.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"

namespace {

// The rows of a chunk of every sample dataset: 1 MiB of times, so that the
// library writes few large pieces.
constexpr std::uint64_t chunkRows = 131072;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The file of a record of points rows: one channel (columns 0, the
// datasets one-dimensional) or several (columns K, volts and codes of
// shape (points, K) over time and channel). Rows are gathered into a
// chunk's worth, then written.
class SampleFile {
public:
    // Makes the datasets and attributes in the file or group at: false on
    // a failure of the library (lastFailure tells it).
    bool create(hid_t at, std::uint32_t points, std::size_t columns, const std::vector<h5::HeaderOfRecord>& records,
                const std::vector<std::string>& channels)
    {
        columns_ = columns;
        width_ = std::max<std::size_t>(columns, 1);
        rows_ = std::max<std::uint64_t>(std::min<std::uint64_t>(points, chunkRows), 1);
        fill_ = 0;
        written_ = 0;
        place_ = at;
        const hid_t f = at;
        timeSet_ = h5::createSampleDataset(f, "time", H5T_IEEE_F64LE, points, 0, chunkRows, h5::Compression::none);
        voltSet_ =
            h5::createSampleDataset(f, "volts", H5T_IEEE_F64LE, points, columns, chunkRows, h5::Compression::none);
        codeSet_ = h5::createSampleDataset(f, "codes", H5T_STD_I16LE, points, columns, chunkRows,
                                         h5::Compression::shuffleDeflate);
        if (!timeSet_.valid() || !voltSet_.valid() || !codeSet_.valid())
            return false;
        if (!h5::makeScale(timeSet_.get(), "time") || !h5::attachScale(voltSet_.get(), timeSet_.get(), 0) ||
            !h5::attachScale(codeSet_.get(), timeSet_.get(), 0))
            return false;
        if (columns != 0) {
            h5::Handle channel = h5::createTextDataset(f, "channel", channels);
            if (!channel.valid() || !h5::makeScale(channel.get(), "channel") ||
                !h5::attachScale(voltSet_.get(), channel.get(), 1) || !h5::attachScale(codeSet_.get(), channel.get(), 1) ||
                !channel.close())
                return false;
        }
        if (!describe(records))
            return false;
        times_.resize(8 * rows_);
        volts_.resize(8 * rows_ * width_);
        codes_.resize(rows_ * width_);
        return true;
    }

    // The room for rows of the chunk being gathered: row i's time at
    // times() + 8 i, then its K volts at voltsAt() + 8 (i K + k) (doubles,
    // little-endian) and codes at codesAt()[i K + k] (K at least 1).
    unsigned char* times() { return times_.data() + 8 * fill_; }
    unsigned char* voltsAt() { return volts_.data() + 8 * fill_ * width_; }
    std::int16_t* codesAt() { return codes_.data() + fill_ * width_; }
    std::size_t room() const { return static_cast<std::size_t>(rows_ - fill_); }

    // n more rows were gathered; a full chunk is written. False on a
    // failure of the library.
    bool gathered(std::size_t n)
    {
        fill_ += n;
        return fill_ < rows_ || flush();
    }

    // Closes every dataset without writing what is gathered.
    void discard()
    {
        fill_ = 0;
        timeSet_.close();
        voltSet_.close();
        codeSet_.close();
    }

    // Writes what is gathered and closes every dataset; false on a failure
    // of the library.
    bool close()
    {
        if (!flush())
            return false;
        bool closed = timeSet_.close();
        closed = voltSet_.close() && closed;
        return codeSet_.close() && closed;
    }

private:
    // Writes the chunk gathered as the datasets store it, whole: a last
    // one that the record does not fill is padded with zeros.
    bool flush()
    {
        if (fill_ == 0)
            return true;
        if (fill_ < rows_) {
            std::fill(times_.begin() + static_cast<std::ptrdiff_t>(8 * fill_), times_.end(), 0);
            std::fill(volts_.begin() + static_cast<std::ptrdiff_t>(8 * fill_ * width_), volts_.end(), 0);
            std::fill(codes_.begin() + static_cast<std::ptrdiff_t>(fill_ * width_), codes_.end(), 0);
        }
        const std::uint64_t first = written_;
        written_ += fill_;
        fill_ = 0;
        if (!h5::packCodes(codes_.data(), codes_.size(), shuffled_, packed_)) {
            h5::noteFailure();
            return false;
        }
        return h5::writeChunk(timeSet_.get(), first, times_.data(), times_.size()) &&
               h5::writeChunk(voltSet_.get(), first, volts_.data(), volts_.size()) &&
               h5::writeChunk(codeSet_.get(), first, packed_.data(), packed_.size());
    }

    // The attributes: the units, the codes' scales, the header fields,
    // summary and source.
    bool describe(const std::vector<h5::HeaderOfRecord>& records)
    {
        std::vector<double> scales;
        std::vector<double> offsets;
        std::vector<std::string> summaries;
        std::vector<std::string> sources;
        for (const h5::HeaderOfRecord& r : records) {
            CodeScale s = codeScale(*r.header);
            scales.push_back(s.scale);
            offsets.push_back(s.offset);
            summaries.push_back(summaryLine(*r.header, r.extended));
            sources.push_back(sourceName(*r.header));
        }
        const hid_t root = place_;
        const WaveformHeader& first = *records.front().header;
        if (!h5::putText(timeSet_.get(), "units", "s") ||
            !h5::putText(voltSet_.get(), "units", symbolName(vertUnit, first.vertUnit)) ||
            !h5::putHeaderFields(root, records))
            return false;
        if (columns_ == 0)
            return h5::putNumber(codeSet_.get(), "scale_factor", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &scales[0]) &&
                   h5::putNumber(codeSet_.get(), "add_offset", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &offsets[0]) &&
                   h5::putText(root, "summary", summaries[0]) && h5::putText(root, "source", sources[0]);
        // One scale for the codes of every channel, where they share it
        // (readers take scale_factor as one number); otherwise none, and
        // each channel's header fields give its own.
        if (std::equal(scales.begin() + 1, scales.end(), scales.begin(), sameBits) &&
            std::equal(offsets.begin() + 1, offsets.end(), offsets.begin(), sameBits)) {
            if (!h5::putNumber(codeSet_.get(), "scale_factor", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &scales[0]) ||
                !h5::putNumber(codeSet_.get(), "add_offset", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &offsets[0]))
                return false;
        }
        return h5::putTexts(root, "summary", summaries) && h5::putTexts(root, "source", sources);
    }

    hid_t place_ = H5I_INVALID_HID;  // the file or group that holds them
    h5::Handle timeSet_;
    h5::Handle voltSet_;
    h5::Handle codeSet_;
    std::size_t columns_ = 0;
    std::size_t width_ = 1;
    std::uint64_t rows_ = 0;     // of a chunk (fewer for a shorter record)
    std::uint64_t fill_ = 0;     // rows gathered
    std::uint64_t written_ = 0;  // rows written
    // The chunk being gathered, row after row, K values a row, and the
    // codes' chunk on its way to the file.
    std::vector<unsigned char> times_;
    std::vector<unsigned char> volts_;
    std::vector<std::int16_t> codes_;
    std::vector<unsigned char> shuffled_;
    std::vector<unsigned char> packed_;
};

// Puts count samples of one record, the first of which is number first,
// into its file's datasets: the time and the volts of each, and its code.
// False on a failure of the library (lastFailure tells it). The axis and
// the scale are copies of their own, which the stores of the loop cannot
// reach.
bool putRecordSamples(SampleFile& samples, const TimeAxis axis, const VoltScale volts, std::uint32_t first,
                      const std::int16_t* values, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = std::min(count, samples.room());
        unsigned char* times = samples.times();
        unsigned char* vs = samples.voltsAt();
        std::int16_t* codes = samples.codesAt();
        for (std::size_t k = 0; k < n; ++k) {
            putLittleDouble(times + 8 * k, axis.at(first + static_cast<std::uint32_t>(k)));
            putLittleDouble(vs + 8 * k, volts.at(values[k]));
            codes[k] = values[k];
        }
        if (!samples.gathered(n))
            return false;
        first += static_cast<std::uint32_t>(n);
        values += n;
        count -= n;
    }
    return true;
}

class H5Writer : public ExportWriter {
public:
    using ExportWriter::ExportWriter;
    // What is still open after a failure is closed before the library's
    // errors are forgotten.
    ~H5Writer() override
    {
        samples_.discard();
        file_.close();
        h5::clearErrors();
    }

    Status begin(std::FILE*, const ExportInput& input) override
    {
        h5::quietErrors();
        name_ = input.outName;
        if (input.filePath.empty()) {
            Status refused = conversion_.failed(ESPIPE);
            refused.words = h5::unnamedReason;
            fail(refused.shownAs(Status::Line::named, name_).sayingAll());
            return failure_;
        }
        axis_ = TimeAxis(conversion_.header, conversion_.extended);
        volts_ = VoltScale(conversion_.header);
        file_ = h5::createFile(input.filePath);
        if (!file_.valid() ||
            !samples_.create(file_.get(), input.points, 0, {{&conversion_.header, conversion_.extended}}, {}))
            failLibrary();
        return failure_;
    }

    bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) override
    {
        if (!putRecordSamples(samples_, axis_, volts_, first, values, count))
            return failLibrary();
        return true;
    }

    Status end(const ChecksumCheck*) override
    {
        if (failure_.ok() && (!samples_.close() || !file_.close()))
            failLibrary();
        return failure_;
    }

private:
    // Fails with the library's failure: a write failure of a failed system
    // call, otherwise the library's message.
    bool failLibrary()
    {
        h5::Failure f = h5::lastFailure();
        if (f.error != 0)
            return failWrite(name_, f.error);
        conversion_.reason.note(name_, "%s", f.message.c_str());
        Status s = conversion_.failed(EIO);
        s.words = f.message;
        return fail(s.shownAs(Status::Line::named, name_).sayingAll());
    }

    std::string name_;
    TimeAxis axis_;
    VoltScale volts_;
    h5::Handle file_;
    SampleFile samples_;
};

class MergedH5Writer : public MergedWriter {
public:
    ~MergedH5Writer() override
    {
        samples_.discard();
        file_.close();
        h5::clearErrors();
    }

    void fileAt(const std::string& path) override { path_ = path; }

    Status begin(std::FILE*, const std::string& name, const RecordDescription& record) override
    {
        h5::quietErrors();
        name_ = name;
        if (path_.empty())
            return Status::failure(ESPIPE, name_, h5::unnamedReason);
        axis_ = record.timeAxis;
        volts_.clear();
        std::vector<h5::HeaderOfRecord> headers;
        std::vector<std::string> names;
        for (const ChannelDescription& channel : record.channels) {
            volts_.push_back(channel.volts);
            headers.push_back({&channel.header, channel.extended});
            names.push_back(channel.name);
        }
        file_ = h5::createFile(path_);
        if (!file_.valid() || !samples_.create(file_.get(), record.points, volts_.size(), headers, names))
            return h5::failure(name_);
        return Status::success();
    }

    Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                 std::size_t count) override
    {
        const std::size_t k = volts_.size();
        std::size_t done = 0;
        while (done < count) {
            const std::size_t n = std::min(count - done, samples_.room());
            unsigned char* times = samples_.times();
            for (std::size_t i = 0; i < n; ++i)
                putLittleDouble(times + 8 * i, axis_.at(first + static_cast<std::uint32_t>(done + i)));
            unsigned char* vs = samples_.voltsAt();
            std::int16_t* codes = samples_.codesAt();
            for (std::size_t c = 0; c < k; ++c) {
                const VoltScale volts = volts_[c];
                const std::int16_t* from = values[c].data() + done;
                for (std::size_t i = 0; i < n; ++i) {
                    putLittleDouble(vs + 8 * (i * k + c), volts.at(from[i]));
                    codes[i * k + c] = from[i];
                }
            }
            if (!samples_.gathered(n))
                return h5::failure(name_);
            done += n;
        }
        return Status::success();
    }

    Status end() override
    {
        return samples_.close() && file_.close() ? Status::success() : h5::failure(name_);
    }

private:
    std::string path_;
    std::string name_;
    TimeAxis axis_;
    std::vector<VoltScale> volts_;
    h5::Handle file_;
    SampleFile samples_;
};

}  // namespace

struct H5Archive::Parts {
    h5::Handle file;
    h5::Handle group;  // of the capture being written
    std::string groupName;
    SampleFile samples;
    TimeAxis axis;
    VoltScale volts;
};

H5Archive::H5Archive() : parts_(std::make_unique<Parts>()) {}

H5Archive::~H5Archive()
{
    parts_->samples.discard();
    parts_->group.close();
    parts_->file.close();
    h5::clearErrors();
}

Status H5Archive::create(const std::string& path, const std::string& name)
{
    h5::quietErrors();
    name_ = name;
    if (path.empty())
        return Status::failure(ESPIPE, name_, h5::unnamedReason);
    parts_->file = h5::createFile(path);
    return parts_->file.valid() ? Status::success() : h5::failure(name_);
}

Status H5Archive::begin(const std::string& group, const WaveformHeader& h, bool extended, std::uint32_t points)
{
    Parts& p = *parts_;
    switch (h5::createGroup(p.file.get(), group, p.group)) {
    case h5::GroupMade::made:
        break;
    case h5::GroupMade::taken:
        return Status::refusal(Status::Kind::usage, {}, "its group " + group + " in " + name_ + " is another input's");
    case h5::GroupMade::failed:
        return h5::failure(name_);
    }
    p.groupName = group;
    p.axis = TimeAxis(h, extended);
    p.volts = VoltScale(h);
    if (!p.samples.create(p.group.get(), points, 0, {{&h, extended}}, {}))
        return h5::failure(name_);
    return Status::success();
}

Status H5Archive::block(std::uint32_t first, const std::int16_t* values, std::size_t count)
{
    if (!putRecordSamples(parts_->samples, parts_->axis, parts_->volts, first, values, count))
        return h5::failure(name_);
    return Status::success();
}

Status H5Archive::end()
{
    return parts_->samples.close() && parts_->group.close() ? Status::success() : h5::failure(name_);
}

void H5Archive::abandon()
{
    parts_->samples.discard();
    parts_->group.close();
    h5::removeLink(parts_->file.get(), parts_->groupName);
    h5::lastFailure();  // forgotten: the input's failure is the one told
}

Status H5Archive::close()
{
    return parts_->file.close() ? Status::success() : h5::failure(name_);
}

std::unique_ptr<OutputWriter> makeH5Writer(Conversion& c)
{
    return std::make_unique<H5Writer>(c);
}

std::unique_ptr<MergedWriter> makeMergedH5Writer(const FormOptions&)
{
    return std::make_unique<MergedH5Writer>();
}
