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
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "readers/conversion.h"
#include "readers/sample_blocks.h"
#include "writers/export_writer.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"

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
int readTrailer(std::FILE* in, unsigned char* charge, int chargeLength, unsigned checksum, ChecksumCheck& sums,
                Report reportMismatch)
{
    if (!sumBlock(in, charge, chargeLength, checksum))
        return readFailed(in, "trailer");
    unsigned stored;
    if (!readStoredChecksum(in, stored))
        return readFailed(in, "trailer");
    if (stored != checksum)
        reportMismatch(checksum);
    sums = ChecksumCheck{stored, checksum};
    return 0;
}

// Where the samples go: nowhere when the settings ask for none (they are
// still read and summed).
SampleTarget sampleTarget(std::FILE* output, const std::string& outName, ExportWriter* exporter)
{
    return SampleTarget{output, outName.c_str(), exporter, settings.wave == 0};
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
void noteBeginning(std::FILE* in, const unsigned char* start, std::size_t count, bool complete)
{
    if (!complete && std::ferror(in))
        noteInputReason("%s", std::strerror(readFailureStatus(in)));
    else if (count == 0)
        noteInputReason("the file is empty");
    else if (!complete && beginsLikeAWaveform(start, count))
        noteInputReason("the file ends inside the header");
    else
        noteInputReason("not a waveform file: it begins with %s", quotedBytes(start, count).c_str());
}

}  // namespace

int recallWfmFromFile(const char* path)
{
    FilePtr in;
    std::string outName;
    if (int status = openConversion(path, InputKind::wfm, in, outName))
        return status;
    std::FILE* input = in.get();

    // The optional ':', the magic and the count digit.
    unsigned char start[9];
    std::size_t got = std::fread(start, 1, 1, input);
    std::size_t magicEnd = got == 1 && start[0] == ':' ? 8 : 7;
    if (got == 1)
        got += std::fread(start + 1, 1, magicEnd - 1, input);
    if (got != magicEnd) {
        noteBeginning(input, start, got, false);
        return readFailureStatus(input);
    }
    const unsigned char* magic = start + magicEnd - 7;
    int imageLength;
    if (std::memcmp(magic, "LLWFM #", 7) == 0) {
        ealWfm = 0;
        imageLength = shortImageLength;
    } else if (std::memcmp(magic, "LLWF1 #", 7) == 0) {
        ealWfm = 1;
        imageLength = extendedImageLength;
    } else {
        ealWfm = 0;
        noteBeginning(input, start, magicEnd, true);
        return unknownFormat;
    }

    unsigned char& digit = start[magicEnd];
    if (!readBytes(input, &digit, 1))
        return readFailed(input, "header");
    if (digit < '0' || digit > '9') {
        noteBeginning(input, start, magicEnd + 1, true);
        return unknownFormat;
    }
    unsigned char skipped[9 + 8];  // the count characters and the two words
    if (!readBytes(input, skipped, static_cast<std::size_t>(digit - '0') + 8))
        return readFailed(input, "header");

    if (!readBytes(input, refStructStr, static_cast<std::size_t>(imageLength)))
        return readFailed(input, "header");
    unsigned checksum = static_cast<unsigned>(chksumBlock(refStructStr, imageLength));
    decodeHeaderImage(refStructStr, ealWfm, refHead);

    if (settings.debug)
        showHeaderInfo(stdout, refHead, ealWfm);
    if (describing())
        return describeOnly(path);
    if (settings.info) {
        std::fprintf(stderr, "%s:\n", path);
        showFileInfo();
    }

    FilePtr out;
    std::unique_ptr<ExportWriter> exporter = makeExportWriter();
    if (settings.header || settings.wave) {
        if (curveHeaderTooLong(pointCount())) {
            noteCurveHeaderTooLong(pointCount());
            return EFBIG;
        }
        if (int refused = refuseExport(path))
            return refused;
        if (int status = createOutput("Creating %s\n", outName, out))
            return status;
        if (exporter)
            exporter->begin(out.get(), ExportInput{path, outName.c_str(), InputKind::wfm, pointCount()});
        if (settings.header) {
            if (settings.mathCad)
                doOutputMthcadHeader(out.get());
            else
                doOutputWfmpreResponse(out.get(), outName.c_str());
        }
    }

    if (ealWfm)
        return readEalWfm(path, outName, in, out, checksum, exporter.get());

    unsigned char charge[shortChargeLength];
    if (!sumBlock(input, charge, shortChargeLength, checksum))
        return readFailed(input, "header");

    std::FILE* output = out.get();
    bool writeSamples = settings.wave != 0;
    if (writeSamples && !settings.raw)
        doOutputCurveResponseHeader(output, outName.c_str());
    const std::uint32_t points = refHead.recordLength;
    const long samplesStart = std::ftell(input);
    bool complete = passSamples<SampleBytes::mostFirst>(sampleTarget(output, outName, exporter.get()), input, points,
                                                        checksum, WordSum<SampleBytes::mostFirst>{});
    if (!complete)
        return samplesCut(input, samplesStart, 2, points);

    ChecksumCheck sums{};
    int status = readTrailer(input, charge, shortChargeLength, checksum, sums, [&](unsigned) {
        std::fprintf(stderr, "Bad Checksum in %s, Data may be Invalid\n", path);
    });
    if (status != 0)
        return status;
    if (exporter)
        exporter->end(&sums);
    return finishConversion(in, out, outName);
}

int readEalWfm(const char* inName, const std::string& outName, FilePtr& in, FilePtr& out, unsigned checksum,
               ExportWriter* exporter)
{
    std::FILE* input = in.get();
    int chargeLength = refHead.acqCharge;
    if (chargeLength < 0) {
        noteInputReason("the header gives the charge block a negative length, %d bytes", chargeLength);
        return ENOMEM;  // a block of negative length cannot be held
    }
    std::vector<unsigned char> charge(static_cast<std::size_t>(chargeLength));

    if (!sumBlock(input, charge.data(), chargeLength, checksum))
        return readFailed(input, "header");

    std::FILE* output = out.get();
    bool writeSamples = settings.wave != 0;
    if (writeSamples && !settings.raw)
        doOutputCurveResponseHeader(output, outName.c_str());
    const std::uint32_t points = refHead.acqLength;
    const long samplesStart = std::ftell(input);
    bool complete = passSamples<SampleBytes::one>(sampleTarget(output, outName, exporter), input, points, checksum,
                                                  PairSum{points});
    if (!complete)
        return samplesCut(input, samplesStart, 1, points);

    ChecksumCheck sums{};
    int status = readTrailer(input, charge.data(), chargeLength, checksum, sums, [&](unsigned sum) {
        std::fprintf(stderr, "Bad Checksum 0x%04x in %s, Data may be Invalid\n", sum, inName);
    });
    if (status != 0)
        return status;
    if (exporter)
        exporter->end(&sums);
    return finishConversion(in, out, outName);
}
