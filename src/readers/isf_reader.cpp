// SPDX-License-Identifier: Apache-2.0
// Converting one ISF file. The preamble is parsed into the conversion's
// header, from which the binary waveform writer packs its header image and
// the reports and writers take their numbers. Samples are one byte, or two in the order
// BYT_OR names, and are streamed a block at a time.
#include "readers/isf_reader.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/conversion.h"
#include "core/record_conversion.h"
#include "core/failure_reason.h"
#include "core/settings.h"
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "readers/reader_steps.h"
#include "readers/isf_parser.h"
#include "writers/output_writer.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/wfm_writer.h"

namespace {

// Whether the output the settings ask for cannot be written: a binary
// waveform file longer than its container can count, or a curve block
// header whose byte count needs more than nine digits.
bool outputTooLong(Conversion& c)
{
    std::uint32_t points = c.header.recordLength;
    if (c.settings.wfm && points > maxWfmRecordLength) {
        c.reason.noteInput("the record of %lu points is longer than a binary waveform file can count (%lu points)",
                           static_cast<unsigned long>(points), maxWfmRecordLength);
        return true;
    }
    if (curveHeaderTooLong(c.settings, points)) {
        noteCurveHeaderTooLong(c, points);
        return true;
    }
    return false;
}

// The samples of an ISF file after its preamble: one byte, or two in the
// order BYT_OR names, and nothing after them that is read. No sample is
// read when none is written.
class IsfRecord : public RecordReader {
public:
    IsfRecord(Conversion& c, std::FILE* in) : c_(c), in_(in) {}

    SampleSource samples() override
    {
        SampleBytes bytes = !c_.isf.twoByteSamples ? SampleBytes::one
                            : c_.isf.leastFirst    ? SampleBytes::leastFirst
                                                   : SampleBytes::mostFirst;
        return SampleSource{in_, c_.header.recordLength, bytes, false, 0};
    }

    bool readsUnwrittenSamples() const override { return false; }
    Status afterSamples(unsigned) override { return Status::success(); }
    const ChecksumCheck* check() const override { return nullptr; }

private:
    Conversion& c_;
    std::FILE* in_;
};

}  // namespace

bool refusedEnvelope(Conversion& c)
{
    if (!(c.isf.secondWfmpre && c.isf.envelope))
        return false;
    c.reason.noteInput("peak detect and envelope records with a second WFMPRE keyword are not converted");
    return true;
}

namespace {

// The conversion of the file open in in, named path, once recorded as the
// input and its output named.
Status recallOpened(Conversion& c, FilePtr& in, const char* path, std::string& outName)
{
    std::FILE* input = in.get();
    const ConversionSettings& s = c.settings;

    c.extended = false;
    if (parseIsfWfmpre(c, input) != 0) {
        Status failed = c.failedInData();
        failed.message = "Error reading ISF waveform preamble in " + std::string(path) + "\n";
        // A preamble that had said peak detect or envelope with a second
        // WFMPRE keyword before it failed is not said to fail again.
        if (c.isf.secondWfmpre && c.isf.envelope)
            failed.outcome = Status::Outcome::ended;
        return failed;
    }
    if (describing(s)) {
        if (s.debug)
            c.messages.headerDump(c.header, c.extended);
        return describeOnly(c, path);
    }
    if (refusedEnvelope(c)) {
        return c.failedInData().endingWith("Peak Detect and Envelope Modes are not supported for the Tavrinel\n");
    }

    FilePtr out;
    std::unique_ptr<OutputWriter> writer = makeOutputWriter(c, InputKind::isf);
    if (s.header || s.wave) {
        if (outputTooLong(c))
            return c.failed(EFBIG);
        if (exporting(s)) {
            if (Status refused = refuseExport(c, path))
                return refused;
        }
        if (Status created = createOutput(c, "Creating2 %s\n", outName, out))
            return created;
    }
    if (Status begun = writer->start(out, WriterInput{path, outName.c_str(), InputKind::isf, c.header.recordLength}))
        return begun;

    if (s.debug)
        c.messages.headerDump(c.header, c.extended);
    if (s.info == 1) {
        c.noteText("%s:\n", path);
        showFileInfo(c);
    }
    if (Status written = writer->preamble())
        return written;

    IsfRecord record(c, input);
    return convertRecord(c, record, *writer, in, out, outName);
}

}  // namespace

Status recallIsfFromFile(Conversion& c, const char* path, std::string outName)
{
    FilePtr in;
    if (Status opened = openConversion(c, path, InputKind::isf, in, outName))
        return opened;
    return recallOpened(c, in, path, outName);
}

Status recallIsf(Conversion& c, FilePtr in, const char* name, std::string outName)
{
    if (Status begun = beginConversion(c, name, InputKind::isf, in.get(), outName))
        return begun;
    return recallOpened(c, in, name, outName);
}

std::unique_ptr<RecordReader> isfRecord(Conversion& c, std::FILE* in)
{
    return std::make_unique<IsfRecord>(c, in);
}
