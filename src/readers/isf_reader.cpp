// SPDX-License-Identifier: Apache-2.0
// Converting one ISF file. The preamble is parsed into refHead, from which
// the binary waveform writer packs its header image and the reports and
// writers take their numbers. Samples are one byte, or two in the order
// BYT_OR names, and are streamed a block at a time.
#include "readers/isf_reader.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "driver/failure_reason.h"
#include "driver/settings.h"
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "readers/conversion.h"
#include "readers/isf_parser.h"
#include "readers/sample_blocks.h"
#include "writers/export_writer.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"
#include "writers/wfm_writer.h"

namespace {

// Whether the output the settings ask for cannot be written: a binary
// waveform file longer than its container can count, or a curve block
// header whose byte count needs more than nine digits.
bool outputTooLong()
{
    std::uint32_t points = refHead.recordLength;
    if (settings.wfm && points > maxWfmRecordLength) {
        noteInputReason("the record of %lu points is longer than a binary waveform file can count (%lu points)",
                        static_cast<unsigned long>(points), maxWfmRecordLength);
        return true;
    }
    if (curveHeaderTooLong(points)) {
        noteCurveHeaderTooLong(points);
        return true;
    }
    return false;
}

void writeFailed(const std::string& outName)
{
    noteErrorReason(outName, errno);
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
        showReason();
        std::fprintf(stderr, "Error reading ISF waveform preamble in %s\n", path);
        return status;
    }
    if (describing()) {
        if (s.debug)
            showHeaderInfo(stdout, refHead, ealWfm);
        return describeOnly(path);
    }
    if (tavrinel && peakOrEnvMode) {
        noteInputReason("peak detect and envelope records with a second WFMPRE keyword are not converted");
        showReason();
        std::fputs("Peak Detect and Envelope Modes are not supported for the Tavrinel\n", stderr);
        return -1;
    }

    FilePtr out;
    unsigned checksum = 0;
    std::unique_ptr<ExportWriter> exporter = makeExportWriter();
    if (s.header || s.wave) {
        if (outputTooLong())
            return EFBIG;
        if (exporting()) {
            if (int refused = refuseExport(path))
                return refused;
        }
        if (int created = createOutput("Creating2 %s\n", outName, out))
            return created;
        if (s.wfm) {
            if (outputWfmHeader(out) != 0)
                writeFailed(outName);
            checksum = static_cast<unsigned>(chksumBlock(refStructStr, shortImageLength));
        }
    }
    if (exporter)
        exporter->begin(out.get(), ExportInput{path, outName.c_str(), InputKind::isf, refHead.recordLength});

    if (s.debug)
        showHeaderInfo(stdout, refHead, ealWfm);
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
        const std::uint32_t points = refHead.recordLength;
        const long samplesStart = std::ftell(input);
        const SampleTarget target{output, outName.c_str(), exporter.get(), false};
        bool complete;
        if (bits16 == 0)
            complete = passSamples<SampleBytes::one>(target, input, points, checksum, WordSum<SampleBytes::one>{});
        else if (lsborder == 1)
            complete = passSamples<SampleBytes::leastFirst>(target, input, points, checksum,
                                                            WordSum<SampleBytes::leastFirst>{});
        else
            complete = passSamples<SampleBytes::mostFirst>(target, input, points, checksum,
                                                           WordSum<SampleBytes::mostFirst>{});
        if (!complete)
            return samplesCut(input, samplesStart, bits16 ? 2 : 1, points);
    }

    if (s.wfm && out) {
        if (outputChargeData(out) != 0)
            writeFailed(outName);
        const unsigned char sum[2] = {static_cast<unsigned char>(checksum >> 8),
                                      static_cast<unsigned char>(checksum & 0xFF)};
        if (std::fwrite(sum, 1, 2, out.get()) != 2)
            writeFailed(outName);
    }

    if (exporter)
        exporter->end(nullptr);
    return finishConversion(in, out, outName);
}
