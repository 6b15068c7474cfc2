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
        return readFailureStatus(in);
    unsigned stored;
    if (!readStoredChecksum(in, stored))
        return readFailureStatus(in);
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

}  // namespace

int recallWfmFromFile(const char* path)
{
    FilePtr in;
    std::string outName;
    if (int status = openConversion(path, InputKind::wfm, in, outName))
        return status;
    std::FILE* input = in.get();

    unsigned char magic[7];
    if (!readBytes(input, magic, 1))
        return readFailureStatus(input);
    if (magic[0] == ':') {
        if (!readBytes(input, magic, 7))
            return readFailureStatus(input);
    } else if (!readBytes(input, magic + 1, 6)) {
        return readFailureStatus(input);
    }
    int imageLength;
    if (std::memcmp(magic, "LLWFM #", 7) == 0) {
        ealWfm = 0;
        imageLength = shortImageLength;
    } else if (std::memcmp(magic, "LLWF1 #", 7) == 0) {
        ealWfm = 1;
        imageLength = extendedImageLength;
    } else {
        ealWfm = 0;
        return unknownFormat;
    }

    unsigned char digit;
    if (!readBytes(input, &digit, 1))
        return readFailureStatus(input);
    if (digit < '0' || digit > '9')
        return unknownFormat;
    unsigned char skipped[9 + 8];  // the count characters and the two words
    if (!readBytes(input, skipped, static_cast<std::size_t>(digit - '0') + 8))
        return readFailureStatus(input);

    if (!readBytes(input, refStructStr, static_cast<std::size_t>(imageLength)))
        return readFailureStatus(input);
    unsigned checksum = static_cast<unsigned>(chksumBlock(refStructStr, imageLength));
    char2struct(refStructStr);

    if (settings.debug)
        showHeaderInfo(&refHead);
    if (settings.info) {
        std::fprintf(stderr, "%s:\n", path);
        showFileInfo();
    }

    FilePtr out;
    std::unique_ptr<ExportWriter> exporter = makeExportWriter();
    if (settings.header || settings.wave) {
        if (curveHeaderTooLong(pointCount()))
            return EFBIG;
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
        return readFailureStatus(input);

    std::FILE* output = out.get();
    bool writeSamples = settings.wave != 0;
    if (writeSamples && !settings.raw)
        doOutputCurveResponseHeader(output, outName.c_str());
    const std::uint32_t points = refHead.recordLength;
    bool complete = passSamples<SampleBytes::mostFirst>(sampleTarget(output, outName, exporter.get()), input, points,
                                                        checksum, WordSum<SampleBytes::mostFirst>{});
    if (!complete)
        return readFailureStatus(input);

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
    if (chargeLength < 0)
        return ENOMEM;  // a block of negative length cannot be held
    std::vector<unsigned char> charge(static_cast<std::size_t>(chargeLength));

    if (!sumBlock(input, charge.data(), chargeLength, checksum))
        return readFailureStatus(input);

    std::FILE* output = out.get();
    bool writeSamples = settings.wave != 0;
    if (writeSamples && !settings.raw)
        doOutputCurveResponseHeader(output, outName.c_str());
    const std::uint32_t points = refHead.acqLength;
    bool complete = passSamples<SampleBytes::one>(sampleTarget(output, outName, exporter), input, points, checksum,
                                                  PairSum{points});
    if (!complete)
        return readFailureStatus(input);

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
