// SPDX-License-Identifier: Apache-2.0
// Writing the .sr file. A session file is a ZIP archive of
//
//   version        the text "2"
//   metadata       INI text: the device's sample rate in Hz, its one analog
//                  channel and the channel's name
//   analog-1-1-K   the samples of analog channel 1, chunk K (1, 2, ...), as
//                  little-endian IEEE binary32 numbers; the chunks joined in
//                  order are the record
//
// The archive is written with libarchive, whose writer takes each entry as
// a stream of blocks and sends the archive out as it goes, without seeking
// back: memory stays flat in the record's length, and a pipe or a device
// can be the output. Every entry's size is known before its first byte
// (the record's length is), so a chunk is a stored entry of at most
// chunkSamples floats; libarchive switches to ZIP64 where an offset in the
// archive passes 4 GiB.
#include "writers/sigrok_writer.h"

#ifdef VELTRANE_HAVE_ZIP

#include <archive.h>
#include <archive_entry.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "core/streams.h"
#include "header/waveform_header.h"
#include "writers/sample_writer.h"

namespace {

// Stores the IEEE binary32 bits of the float nearest to volts little-endian
// at bytes, on any host. Beyond the float range the language leaves the
// conversion undefined; IEEE rounding gives an infinity there (from the
// midpoint between FLT_MAX and 2^128 on), and so does this.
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

class SigrokWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    ~SigrokWriter() override
    {
        if (archive_ != nullptr) {
            // A conversion that did not finish: nothing more reaches the
            // output, whose temporary is removed.
            discarding_ = true;
            archive_write_free(archive_);
        }
    }

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        name_ = input.outName;
        points_ = input.points;
        volts_ = VoltScale(conversion_.header);
        archive_ = archive_write_new();
        if (archive_ == nullptr) {
            fail(cannotStart());
            return failure_;
        }
        // No blocking of libarchive's own: every piece goes to the stream,
        // and the archive ends with its last record.
        checkArchive(archive_write_set_format_zip(archive_)) &&
            checkArchive(archive_write_set_format_option(archive_, "zip", "compression", "store")) &&
            checkArchive(archive_write_set_bytes_per_block(archive_, 0)) &&
            checkArchive(archive_write_open2(archive_, this, nullptr, writeBytes, nullptr, nullptr)) &&
            writeWholeEntry("version", "2") &&
            writeWholeEntry("metadata", "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=" +
                                            std::to_string(sampleRateHz(conversion_.header.horzScalePerPoint)) +
                                            "\ntotal analog=1\nanalog1=" + sourceName(conversion_.header) + "\n");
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
            if (!writeData(block, 4 * n))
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
        if (!checkArchive(archive_write_close(archive_)))
            return failure_;
        archive_write_free(archive_);
        archive_ = nullptr;
        checkStream(out_, name_);
        return failure_;
    }

private:
    static constexpr std::size_t blockSamples = 1 << 15;
    static constexpr std::uint64_t chunkSamples = 1 << 20;  // 4 MiB of floats

    static la_ssize_t writeBytes(struct archive*, void* self, const void* bytes, std::size_t length)
    {
        auto* writer = static_cast<SigrokWriter*>(self);
        if (writer->discarding_)
            return static_cast<la_ssize_t>(length);
        if (std::fwrite(bytes, 1, length, writer->out_) != length)
            return -1;
        return static_cast<la_ssize_t>(length);
    }

    bool writeWholeEntry(const char* name, const std::string& text)
    {
        return startEntry(name, text.size()) && writeData(text.data(), text.size());
    }

    bool startChunk()
    {
        std::uint64_t left = points_ - written_;
        chunkLeft_ = left < chunkSamples ? left : chunkSamples;
        ++chunk_;
        return startEntry(("analog-1-1-" + std::to_string(chunk_)).c_str(), 4 * chunkLeft_);
    }

    bool startEntry(const char* name, std::uint64_t size)
    {
        struct archive_entry* entry = archive_entry_new();
        if (entry == nullptr)
            return fail(cannotStart());
        archive_entry_set_pathname(entry, name);
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(size));
        int status = archive_write_header(archive_, entry);
        archive_entry_free(entry);
        return checkArchive(status);
    }

    bool writeData(const void* bytes, std::size_t length)
    {
        la_ssize_t n = archive_write_data(archive_, bytes, length);
        if (n < 0 || static_cast<std::size_t>(n) != length)
            return checkArchive(ARCHIVE_FATAL);
        return true;
    }

    // "veltrane: <name>: cannot start the archive", which ends the file.
    Status cannotStart() const
    {
        return conversion_.failed(0).endingWith("veltrane: " + name_ + ": cannot start the archive\n");
    }

    // False, with the failure kept, when the stream failed ("Write Error on
    // <name>") or libarchive reported a fault of its own.
    bool checkArchive(int status)
    {
        if (!checkStream(out_, name_))
            return false;
        if (status < ARCHIVE_WARN) {
            const char* why = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
            return fail(conversion_.failed(0).endingWith("veltrane: " + name_ + ": " +
                                                         (why != nullptr ? why : "cannot write the archive") + "\n"));
        }
        return true;
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    struct archive* archive_ = nullptr;
    bool discarding_ = false;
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

std::unique_ptr<OutputWriter> makeSigrokWriter(Conversion&)
{
    return nullptr;
}

#endif
