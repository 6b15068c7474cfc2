// SPDX-License-Identifier: Apache-2.0
// Writing the .sr file (the archive's entries are listed in
// sigrok_writer.h): one analog channel for one record, and (below) one per
// channel of a merged record, through the one archive (SigrokArchive).
//
// The archive is written with libarchive, whose writer takes each entry as
// a stream of blocks and sends the archive out as it goes, without seeking
// back: memory stays flat in the record's length, and a pipe or a device
// can be the output. Every entry's size is known before its first byte
// (the record's length is), so a chunk is a stored entry of at most
// chunkSamples floats; libarchive switches to ZIP64 where an offset in the
// archive passes 4 GiB.
#include "writers/sigrok_writer.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "core/output_file.h"
#include "core/streams.h"
#include "header/waveform_header.h"
#include "writers/export_writer.h"
#include "writers/merged_writer.h"
#include "writers/sample_writer.h"

#ifdef VELTRANE_HAVE_ZIP
#include <archive.h>
#include <archive_entry.h>
#endif

std::string sigrokMetadata(std::uint32_t rate, const std::vector<std::string>& names)
{
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=" + std::to_string(rate) +
                       "\ntotal analog=" + std::to_string(names.size()) + "\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        text += "analog" + std::to_string(k + 1) + "=";
        for (std::size_t i = 0; i < names[k].size(); ++i) {
            char c = names[k][i];
            if (c == '\\')
                text += "\\\\";
            else if (c == '\n')
                text += "\\n";
            else if (c == '\r')
                text += "\\r";
            else if (c == '\t')
                text += "\\t";
            else if (c == ' ' && i == 0)
                text += "\\s";
            else
                text += c;
        }
        text += '\n';
    }
    return text;
}

std::string sigrokChunkName(unsigned channel, unsigned chunk)
{
    return "analog-1-" + std::to_string(channel) + "-" + std::to_string(chunk);
}

// Beyond the float range the language leaves the conversion undefined;
// IEEE rounding gives an infinity there (from the midpoint between FLT_MAX
// and 2^128 on), and so does this.
void putLittleFloat(unsigned char* bytes, double volts)
{
    constexpr double overflow = static_cast<double>(FLT_MAX) + 0x1p103;
    float value;
    if (std::fabs(volts) >= overflow)
        value = volts < 0 ? -HUGE_VALF : HUGE_VALF;
    else
        value = static_cast<float>(volts);
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::string sigrokRefusal(Conversion& c)
{
    return sampleRateRefusal(c.header.horzScalePerPoint);
}

#ifdef VELTRANE_HAVE_ZIP

bool sigrokArchivesBuilt()
{
    return true;
}

struct SigrokArchive::Handle {
    std::FILE* out = nullptr;
    struct archive* archive = nullptr;
    bool discarding = false;

    static la_ssize_t writeBytes(struct archive*, void* self, const void* bytes, std::size_t length)
    {
        auto* handle = static_cast<Handle*>(self);
        if (handle->discarding)
            return static_cast<la_ssize_t>(length);
        if (std::fwrite(bytes, 1, length, handle->out) != length)
            return -1;
        return static_cast<la_ssize_t>(length);
    }
};

SigrokArchive::SigrokArchive() : handle_(std::make_unique<Handle>()) {}

SigrokArchive::~SigrokArchive()
{
    if (handle_->archive != nullptr) {
        // A conversion that did not finish: nothing more reaches the
        // output, whose temporary is removed.
        handle_->discarding = true;
        archive_write_free(handle_->archive);
    }
}

bool SigrokArchive::start(std::FILE* out, const std::string& metadata)
{
    handle_->out = out;
    handle_->archive = archive_write_new();
    if (handle_->archive == nullptr) {
        fault_ = Fault::cannotStart;
        return false;
    }
    // No blocking of libarchive's own: every piece goes to the stream, and
    // the archive ends with its last record.
    struct archive* a = handle_->archive;
    return check(archive_write_set_format_zip(a)) &&
           check(archive_write_set_format_option(a, "zip", "compression", "store")) &&
           check(archive_write_set_bytes_per_block(a, 0)) &&
           check(archive_write_open2(a, handle_.get(), nullptr, Handle::writeBytes, nullptr, nullptr)) &&
           startEntry("version", 1) && write("2", 1) && startEntry("metadata", metadata.size()) &&
           write(metadata.data(), metadata.size());
}

bool SigrokArchive::startEntry(const std::string& name, std::uint64_t size)
{
    struct archive_entry* entry = archive_entry_new();
    if (entry == nullptr) {
        fault_ = Fault::cannotStart;
        return false;
    }
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    int status = archive_write_header(handle_->archive, entry);
    archive_entry_free(entry);
    return check(status);
}

bool SigrokArchive::write(const void* bytes, std::size_t length)
{
    la_ssize_t n = archive_write_data(handle_->archive, bytes, length);
    if (n < 0 || static_cast<std::size_t>(n) != length)
        return check(ARCHIVE_FATAL);
    return true;
}

bool SigrokArchive::close()
{
    if (!check(archive_write_close(handle_->archive)))
        return false;
    archive_write_free(handle_->archive);
    handle_->archive = nullptr;
    return true;
}

// The stream's error comes first: a failed write shows in libarchive as a
// fault of its own.
bool SigrokArchive::check(int status)
{
    if (std::ferror(handle_->out)) {
        fault_ = Fault::stream;
        return false;
    }
    if (status < ARCHIVE_WARN) {
        const char* why = handle_->archive != nullptr ? archive_error_string(handle_->archive) : nullptr;
        why_ = why != nullptr ? why : "cannot write the archive";
        fault_ = Fault::archive;
        return false;
    }
    return true;
}

namespace {

class SigrokWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        name_ = input.outName;
        points_ = input.points;
        volts_ = VoltScale(conversion_.header);
        check(archive_.start(out_, sigrokMetadata(sampleRateHz(conversion_.header.horzScalePerPoint),
                                                  {sourceName(conversion_.header)})));
        return failure_;
    }

    bool putSamples(std::uint32_t, const std::int16_t* values, std::size_t count) override
    {
        unsigned char block[4 * blockSamples];
        while (count > 0) {
            if (chunkLeft_ == 0 && !startChunk())
                return false;
            std::size_t n = count < blockSamples ? count : blockSamples;
            if (n > chunkLeft_)
                n = chunkLeft_;
            const VoltScale volts = volts_;
            for (std::size_t k = 0; k < n; ++k)
                putLittleFloat(block + 4 * k, volts.at(values[k]));
            if (!check(archive_.write(block, 4 * n)))
                return false;
            chunkLeft_ -= n;
            written_ += n;
            values += n;
            count -= n;
        }
        return true;
    }

    Status end(const ChecksumCheck*) override
    {
        if (!failure_.ok())
            return failure_;
        // An empty record still has its one, empty, chunk.
        if (points_ == 0 && !startChunk())
            return failure_;
        if (!check(archive_.close()))
            return failure_;
        checkStream(out_, name_);
        return failure_;
    }

private:
    static constexpr std::size_t blockSamples = 1 << 15;
    static constexpr std::uint64_t chunkSamples = 1 << 20;  // 4 MiB of floats

    bool startChunk()
    {
        std::uint64_t left = points_ - written_;
        chunkLeft_ = left < chunkSamples ? left : chunkSamples;
        ++chunk_;
        return check(archive_.startEntry(sigrokChunkName(1, chunk_), 4 * chunkLeft_));
    }

    // False, with the failure kept, when the archive failed: the stream
    // ("Write Error on <name>"), or "veltrane: <name>: cannot start the
    // archive" or libarchive's words, which end the file.
    bool check(bool ok)
    {
        if (ok)
            return true;
        switch (archive_.fault()) {
        case SigrokArchive::Fault::none:
        case SigrokArchive::Fault::stream:
            return checkStream(out_, name_);
        case SigrokArchive::Fault::cannotStart:
            return fail(archiveFailure("cannot start the archive"));
        case SigrokArchive::Fault::archive:
            break;
        }
        return fail(archiveFailure(archive_.why()));
    }

    // The archive's failure in words, which the classic line gives after
    // the output's name.
    Status archiveFailure(const std::string& why) const
    {
        Status failed = conversion_.failed(0);
        failed.words = why;
        return failed.shownAs(Status::Line::named, name_).sayingAll();
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    SigrokArchive archive_;
    VoltScale volts_;  // the record's, taken at begin
    std::uint64_t points_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t chunkLeft_ = 0;
    unsigned chunk_ = 0;
};

}  // namespace

std::unique_ptr<OutputWriter> makeSigrokWriter(Conversion& c)
{
    return std::make_unique<SigrokWriter>(c);
}

#else

bool sigrokArchivesBuilt()
{
    return false;
}

struct SigrokArchive::Handle {};
SigrokArchive::SigrokArchive() = default;
SigrokArchive::~SigrokArchive() = default;

bool SigrokArchive::start(std::FILE*, const std::string&)
{
    fault_ = Fault::cannotStart;
    return false;
}

bool SigrokArchive::startEntry(const std::string&, std::uint64_t)
{
    fault_ = Fault::cannotStart;
    return false;
}

bool SigrokArchive::write(const void*, std::size_t)
{
    fault_ = Fault::cannotStart;
    return false;
}

bool SigrokArchive::close()
{
    fault_ = Fault::cannotStart;
    return false;
}

bool SigrokArchive::check(int)
{
    return false;
}

std::unique_ptr<OutputWriter> makeSigrokWriter(Conversion&)
{
    return nullptr;
}

#endif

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

namespace {

class MergedSigrokWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        points_ = record.points;
        double interval = record.channels[0].header.horzScalePerPoint;
        std::uint32_t rate = sampleRateHz(interval);
        if (rate == 0)
            return Status::refusal(Status::Kind::unsupported, name_, sampleRateRefusal(interval));
        std::vector<std::string> names;
        for (const ChannelDescription& channel : record.channels) {
            names.push_back(channel.name);
            volts_.push_back(channel.volts);
        }
        chunks_.assign(record.channels.size(), std::vector<unsigned char>());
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
                if (Status s = writeChunks(); !s.ok())
                    return s;
        }
        return Status::success();
    }

    Status end() override
    {
        // The last, shorter chunk; an empty record still has its one,
        // empty, chunk of each channel.
        if (held_ > 0 || chunk_ == 0)
            if (Status s = writeChunks(); !s.ok())
                return s;
        if (Status s = check(archive_.close()); !s.ok())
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
                                 (chunk.empty() || archive_.write(chunk.data(), chunk.size()))); !s.ok())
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
