// SPDX-License-Identifier: Apache-2.0
// Reading the binary waveform container. After an optional ':', the magic
// and a block header ('#', a count digit n, n count characters, two 32-bit
// words), all unchecked beyond their form, comes the packed header image,
// a charge block, the samples, a second charge block and the checksum: the
// 16-bit sum of the image, the charge blocks and the samples as big-endian
// words.
#include "readers/wfm_reader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/conversion.h"
#include "core/failure_reason.h"
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "platform/platform.h"
#include "readers/reader_steps.h"

namespace {

constexpr int shortChargeLength = 32;

bool readBytes(std::FILE* in, unsigned char* bytes, std::size_t count)
{
    return std::fread(bytes, 1, count, in) == count;
}

// Reads a whole block and adds its words to the checksum.
bool sumBlock(std::FILE* in, unsigned char* bytes, int count, unsigned& checksum)
{
    if (!readBytes(in, bytes, static_cast<std::size_t>(count)))
        return false;
    checksum = (checksum + static_cast<unsigned>(chksumBlock(bytes, count))) & 0xFFFFu;
    return true;
}

// Reads the stored checksum; false on a short read.
bool readStoredChecksum(std::FILE* in, unsigned& stored)
{
    unsigned char bytes[2];
    if (!readBytes(in, bytes, 2))
        return false;
    stored = (static_cast<unsigned>(bytes[0]) << 8) | bytes[1];
    return true;
}

// Reads the trailing charge block and the stored checksum, reports a
// mismatch in the form's own words, and gives both sums in sums. Returns 0
// or the read's failure status.
template <typename Report>
Status readTrailer(Conversion& c, std::FILE* in, unsigned char* charge, int chargeLength, unsigned checksum,
                   Report reportMismatch)
{
    if (!sumBlock(in, charge, chargeLength, checksum))
        return readFailed(c, in, "trailer");
    unsigned stored;
    if (!readStoredChecksum(in, stored))
        return readFailed(c, in, "trailer");
    c.sums = ChecksumCheck{stored, checksum};
    c.checksumRead = true;
    if (stored != checksum)
        reportMismatch(checksum);
    return Status::success();
}

// The two magics, each after an optional ':'.
bool beginsLikeAWaveform(const unsigned char* start, std::size_t count)
{
    std::size_t skip = count > 0 && start[0] == ':' ? 1 : 0;
    const char* bytes = reinterpret_cast<const char*>(start + skip);
    return std::strncmp(bytes, "LLWFM #", count - skip) == 0 || std::strncmp(bytes, "LLWF1 #", count - skip) == 0;
}

// The reason of a file whose first count bytes (start) are not a waveform
// file's beginning, or that ended or failed after them.
void noteBeginning(Conversion& c, std::FILE* in, const unsigned char* start, std::size_t count, bool complete)
{
    if (!complete && std::ferror(in))
        c.reason.noteInput("%s", platform::errorText(readFailureStatus(in)).c_str());
    else if (count == 0)
        c.reason.noteEmptyInput();
    else if (!complete && beginsLikeAWaveform(start, count))
        c.reason.noteInputEndsEarly("the file ends inside the header");
    else
        c.reason.noteInput("not a waveform file: it begins with %s", quotedBytes(start, count).c_str());
}

// Reads the start of a binary waveform file from input (the optional ':',
// the magic, the block header and the header image) into c.header,
// c.extended and c.image; checksum is then the sum of the image. Returns a
// success with input at the first charge block, or the failure with its
// reason noted.
Status readWfmHeader(Conversion& c, std::FILE* input, unsigned& checksum)
{
    // The optional ':', the magic and the count digit.
    unsigned char start[9];
    std::size_t got = std::fread(start, 1, 1, input);
    std::size_t magicEnd = got == 1 && start[0] == ':' ? 8 : 7;
    if (got == 1)
        got += std::fread(start + 1, 1, magicEnd - 1, input);
    if (got != magicEnd) {
        noteBeginning(c, input, start, got, false);
        return c.failed(readFailureStatus(input));
    }
    const unsigned char* magic = start + magicEnd - 7;
    int imageLength;
    if (std::memcmp(magic, "LLWFM #", 7) == 0) {
        c.extended = false;
        imageLength = shortImageLength;
    } else if (std::memcmp(magic, "LLWF1 #", 7) == 0) {
        c.extended = true;
        imageLength = extendedImageLength;
    } else {
        c.extended = false;
        noteBeginning(c, input, start, magicEnd, true);
        return c.failedInData();
    }

    unsigned char& digit = start[magicEnd];
    if (!readBytes(input, &digit, 1))
        return readFailed(c, input, "header");
    if (digit < '0' || digit > '9') {
        noteBeginning(c, input, start, magicEnd + 1, true);
        return c.failedInData();
    }
    unsigned char skipped[9 + 8];  // the count characters and the two words
    if (!readBytes(input, skipped, static_cast<std::size_t>(digit - '0') + 8))
        return readFailed(c, input, "header");

    if (!readBytes(input, c.image, static_cast<std::size_t>(imageLength)))
        return readFailed(c, input, "header");
    checksum = static_cast<unsigned>(chksumBlock(c.image, imageLength));
    decodeHeaderImage(c.image, c.extended, c.header);
    return Status::success();
}

// The record of a binary waveform file from its start: the header, a charge
// block, the samples (big-endian words in the short form, bytes in the
// extended form, whose checksum takes them in pairs), a second charge block
// of the same length and the checksum. The samples are read into the
// checksum also when none are written.
class WfmRecord : public RecordReader {
public:
    WfmRecord(Conversion& c, const char* path, std::FILE* in) : c_(c), path_(path), in_(in) {}

    Status readHeader() override { return readWfmHeader(c_, in_, checksum_); }

    Status beforeSamples() override
    {
        int length = shortChargeLength;
        if (c_.extended) {
            length = c_.header.acqCharge;
            if (length < 0) {
                c_.reason.noteInput("the header gives the charge block a negative length, %d bytes", length);
                return c_.failedInData();
            }
        }
        charge_.resize(static_cast<std::size_t>(length));
        if (!sumBlock(in_, charge_.data(), length, checksum_))
            return readFailed(c_, in_, "header");
        return Status::success();
    }

    SampleSource samples() override
    {
        if (c_.extended)
            return SampleSource{in_, c_.header.acqLength, SampleBytes::one, true, checksum_};
        return SampleSource{in_, c_.header.recordLength, SampleBytes::mostFirst, false, checksum_};
    }

    bool readsUnwrittenSamples() const override { return true; }

    Status afterSamples(unsigned checksum) override
    {
        return readTrailer(c_, in_, charge_.data(), static_cast<int>(charge_.size()), checksum, [&](unsigned sum) {
            if (c_.extended)
                c_.noteText("Bad Checksum 0x%04x in %s, Data may be Invalid\n", sum, path_);
            else
                c_.noteText("Bad Checksum in %s, Data may be Invalid\n", path_);
        });
    }

    const ChecksumCheck* check() const override { return &c_.sums; }

private:
    Conversion& c_;
    const char* path_;
    std::FILE* in_;
    unsigned checksum_ = 0;  // of the image, then of the charge block
    std::vector<unsigned char> charge_;
};

}  // namespace

bool beginsWithMagic(const unsigned char* bytes, std::size_t count)
{
    std::size_t skip = count > 0 && bytes[0] == ':' ? 1 : 0;
    if (count < skip + 7)
        return false;
    return std::memcmp(bytes + skip, "LLWFM #", 7) == 0 || std::memcmp(bytes + skip, "LLWF1 #", 7) == 0;
}

std::unique_ptr<RecordReader> wfmReader(Conversion& c, const char* name, std::FILE* in)
{
    return std::make_unique<WfmRecord>(c, name, in);
}
