// Converting one ISF file. The preamble is parsed into refHead, which the
// parser leaves in file byte order so that the binary waveform writer can
// pack it as it stands; it is then turned back to host order for the
// reports and writers. Samples are one byte, or two in the order BYT_OR
// names, and are streamed one at a time.
#include "readers/isf_reader.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "driver/settings.h"
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "readers/conversion.h"
#include "readers/isf_parser.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"
#include "writers/wfm_writer.h"

namespace {

// Whether the output the settings ask for cannot be written: a binary
// waveform file longer than its container can count, or a curve block
// header whose byte count needs more than nine digits. refHead is still in
// file byte order here.
bool outputTooLong()
{
    std::uint32_t hostPoints = refHead.recordLength;
    swaplong(&hostPoints);
    std::uint64_t points = hostPoints;
    const ConversionSettings& s = settings;
    if (s.wfm && points > maxWfmRecordLength)
        return true;
    std::uint64_t bytes = s.eight == 1 ? points : 2 * points;
    return s.wave && !s.raw && s.bin == 1 && bytes > maxBlockByteCount;
}

void writeFailed(const std::string& outName)
{
    endProgram("Error writing %s\n", outName.c_str());
}

}  // namespace

int recallIsfFromFile(const char* path)
{
    FilePtr in;
    std::string outName;
    if (int status = openConversion(path, InputKind::isf, in, outName))
        return status;
    std::FILE* input = in.get();
    const ConversionSettings& s = settings;

    ealWfm = 0;
    int status = parseIsfWfmpre(input);
    if (status != 0) {
        std::fprintf(stderr, "Error reading ISF waveform preamble in %s\n", path);
        return status;
    }
    if (tavrinel && peakOrEnvMode) {
        std::fputs("Peak Detect and Envelope Modes are not supported for the Tavrinel\n", stderr);
        return -1;
    }

    FilePtr out;
    unsigned checksum = 0;
    if (s.header || s.wave) {
        if (outputTooLong())
            return EFBIG;
        if (int created = createOutput("Creating2 %s\n", outName, out))
            return created;
        if (s.wfm) {
            if (outputWfmHeader(out) != 0)
                writeFailed(outName);
            checksum = static_cast<unsigned>(chksumBlock(refStructStr, shortImageLength));
        }
    }
    swapHeaderDataIfIntel();

    if (s.debug)
        showHeaderInfo(&refHead);
    if (s.info == 1) {
        std::fprintf(stderr, "%s:\n", path);
        showFileInfo();
    }
    std::FILE* output = out.get();
    if (s.header == 1) {
        if (s.mathCad)
            doOutputMthcadHeader(output);
        else
            doOutputWfmpreResponse(output, outName.c_str());
    }
    if (s.wfm && out && outputChargeData(out) != 0)
        writeFailed(outName);

    if (s.wave == 1) {
        if (s.raw == 0)
            doOutputCurveResponseHeader(output, outName.c_str());
        const bool twoBytes = bits16 != 0;
        const bool leastFirst = lsborder == 1;
        const bool swapWords = s.swap == 1;
        const std::uint32_t points = refHead.recordLength;
        for (std::uint32_t j = 0; j < points; ++j) {
            std::uint16_t v;
            int first = getc_unlocked(input);
            if (twoBytes) {
                int second = getc_unlocked(input);
                if (first == EOF || second == EOF)
                    return readFailureStatus(input);
                v = static_cast<std::uint16_t>(leastFirst ? (second << 8) | first : (first << 8) | second);
            } else {
                if (first == EOF)
                    return readFailureStatus(input);
                v = static_cast<std::uint16_t>(first << 8);
            }
            checksum = (checksum + v) & 0xFFFFu;
            std::uint16_t w = swapWords ? swappedWord(v) : v;
            doOutputDataWord(j, static_cast<std::int16_t>(w), output, outName.c_str());
        }
    }

    if (s.wfm && out) {
        if (outputChargeData(out) != 0)
            writeFailed(outName);
        const unsigned char sum[2] = {static_cast<unsigned char>(checksum >> 8),
                                      static_cast<unsigned char>(checksum & 0xFF)};
        if (std::fwrite(sum, 1, 2, out.get()) != 2)
            writeFailed(outName);
    }

    return finishConversion(in, out, outName);
}
