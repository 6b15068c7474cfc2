// SPDX-License-Identifier: Apache-2.0
// Reading the binary waveform container. After an optional ':', the magic
// and a block header ('#', a count digit n, n count characters, two 32-bit
// words), all unchecked beyond their form, comes the packed header image,
// a charge block, the samples, a second charge block and the checksum: the
// 16-bit sum of the image, the charge blocks and the samples as big-endian
// words.
#include "readers/wfm_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/failure_reason.h"
#include "driver/settings.h"
#include "core/conversion.h"
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "readers/conversion.h"
#include "writers/output_writer.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"

namespace {

constexpr int unknownFormat = 8;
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
        c.reason.noteInput("%s", std::strerror(readFailureStatus(in)));
    else if (count == 0)
        c.reason.noteInput("the file is empty");
    else if (!complete && beginsLikeAWaveform(start, count))
        c.reason.noteInput("the file ends inside the header");
    else
        c.reason.noteInput("not a waveform file: it begins with %s", quotedBytes(start, count).c_str());
}

// The conversion's end after the samples: a failed write or export first,
// then an input that ended inside the samples.
Status samplesFailure(Conversion& c, const SampleRun& run, const std::string& outName)
{
    if (run.writeFailure != 0)
        return writeError(c, outName, run.writeFailure);
    return run.exported;
}

// The data part of an extended-form file; in stands just after the header
// image and checksum is the sum of the image.
Status readEalWfm(Conversion& c, const char* path, const std::string& outName, FilePtr& in, FilePtr& out,
                  unsigned checksum, OutputWriter& writer);

// The samples, through the writer when they are written, else only read
// into the checksum.
SampleRun passRecord(const ConversionSettings& settings, OutputWriter& writer, SampleSource& source)
{
    return settings.wave != 0 ? writer.samples(source) : skipSamples(source);
}

}  // namespace

Status recallWfmHeader(Conversion& c, std::FILE* input, unsigned& checksum)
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
        return c.failed(unknownFormat);
    }

    unsigned char& digit = start[magicEnd];
    if (!readBytes(input, &digit, 1))
        return readFailed(c, input, "header");
    if (digit < '0' || digit > '9') {
        noteBeginning(c, input, start, magicEnd + 1, true);
        return c.failed(unknownFormat);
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

Status recallWfmFromFile(Conversion& c, const char* path, std::string outName)
{
    const ConversionSettings& settings = c.settings;
    FilePtr in;
    if (Status opened = openConversion(c, path, InputKind::wfm, in, outName))
        return opened;
    std::FILE* input = in.get();
    unsigned checksum = 0;
    if (Status read = recallWfmHeader(c, input, checksum))
        return read;

    if (settings.debug)
        c.messages.headerDump(c.header, c.extended);
    if (describing(settings))
        return describeOnly(c, path);
    if (settings.info) {
        c.noteText("%s:\n", path);
        showFileInfo(c);
    }

    FilePtr out;
    std::unique_ptr<OutputWriter> writer = makeOutputWriter(c, InputKind::wfm);
    const std::uint32_t pointsOfRecord = pointCount(c.header, c.extended);
    if (settings.header || settings.wave) {
        if (curveHeaderTooLong(settings, pointsOfRecord)) {
            noteCurveHeaderTooLong(c, pointsOfRecord);
            return c.failed(EFBIG);
        }
        if (Status refused = refuseExport(c, path))
            return refused;
        if (Status created = createOutput(c, "Creating %s\n", outName, out))
            return created;
        if (Status begun = writer->start(out, WriterInput{path, outName.c_str(), InputKind::wfm, pointsOfRecord}))
            return begun;
        if (Status written = writer->preamble())
            return written;
    }

    if (c.extended)
        return readEalWfm(c, path, outName, in, out, checksum, *writer);

    unsigned char charge[shortChargeLength];
    if (!sumBlock(input, charge, shortChargeLength, checksum))
        return readFailed(c, input, "header");

    if (settings.wave != 0) {
        if (Status written = writer->samplesHead())
            return written;
    }
    const std::uint32_t points = c.header.recordLength;
    const long samplesStart = std::ftell(input);
    SampleSource source{input, points, SampleBytes::mostFirst, false, checksum};
    SampleRun run = passRecord(settings, *writer, source);
    checksum = source.checksum;
    if (Status failed = samplesFailure(c, run, outName))
        return failed;
    if (!run.complete)
        return samplesCut(c, input, samplesStart, 2, points);

    Status trailer = readTrailer(c, input, charge, shortChargeLength, checksum, [&](unsigned) {
        c.noteText("Bad Checksum in %s, Data may be Invalid\n", path);
    });
    if (trailer)
        return trailer;
    if (Status ended = writer->finish(&c.sums))
        return ended;
    return finishConversion(c, in, out, outName);
}

namespace {

Status readEalWfm(Conversion& c, const char* path, const std::string& outName, FilePtr& in, FilePtr& out,
                  unsigned checksum, OutputWriter& writer)
{
    const ConversionSettings& settings = c.settings;
    std::FILE* input = in.get();
    int chargeLength = c.header.acqCharge;
    if (chargeLength < 0) {
        c.reason.noteInput("the header gives the charge block a negative length, %d bytes", chargeLength);
        return c.failed(ENOMEM);  // a block of negative length cannot be held
    }
    std::vector<unsigned char> charge(static_cast<std::size_t>(chargeLength));

    if (!sumBlock(input, charge.data(), chargeLength, checksum))
        return readFailed(c, input, "header");

    if (settings.wave != 0) {
        if (Status written = writer.samplesHead())
            return written;
    }
    const std::uint32_t points = c.header.acqLength;
    const long samplesStart = std::ftell(input);
    SampleSource source{input, points, SampleBytes::one, true, checksum};
    SampleRun run = passRecord(settings, writer, source);
    checksum = source.checksum;
    if (Status failed = samplesFailure(c, run, outName))
        return failed;
    if (!run.complete)
        return samplesCut(c, input, samplesStart, 1, points);

    Status trailer = readTrailer(c, input, charge.data(), chargeLength, checksum, [&](unsigned sum) {
        c.noteText("Bad Checksum 0x%04x in %s, Data may be Invalid\n", sum, path);
    });
    if (trailer)
        return trailer;
    if (Status ended = writer.finish(&c.sums))
        return ended;
    return finishConversion(c, in, out, outName);
}

}  // namespace
