// SPDX-License-Identifier: Apache-2.0
// The export kinds: output files for other programs (NumPy, audio tools,
// sigrok/PulseView, a picture, JSON), chosen by a long option. Each kind is
// a writer of its own, fed by the readers' sample loop with runs of samples
// at a time; none holds the record, so memory stays flat in its length.
//
// A writer sees the waveform through the conversion's header (in host
// order) and form, and the samples as their own signed 16-bit values v
// (8-bit data in the high byte). The writers are chosen from the table of
// output kinds (writers/output_writer.h). It writes through the stream it is given;
// when the stream's error indicator is set it stops and returns the write
// error ("Write Error on <name>") as its Status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/conversion.h"
#include "core/naming.h"
#include "writers/output_writer.h"

class BlockRelay;

// Kept for the export writers' own words.
using ExportInput = WriterInput;

// An output writer that takes the samples as values: the samples step
// runs the block loop over the stored samples and hands each run of
// values to putSamples.
class ExportWriter : public OutputWriter {
public:
    using OutputWriter::OutputWriter;

    // Writes what stands before the samples.
    virtual Status begin(std::FILE* out, const ExportInput& input) = 0;

    // A run of consecutive samples, the first of which is number first.
    // Returns false once the writer failed; samplesEnd then says how.
    virtual bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) = 0;

    // The last run of samples has been handed over (or the input ended
    // before it): a writer that writes on a thread of its own waits for it
    // here. Returns the writer's failure, if any.
    virtual Status samplesEnd() { return failure_; }

    // Writes what follows the samples; check is null for ISF input.
    virtual Status end(const ChecksumCheck* check) = 0;

    Status start(FilePtr& out, const WriterInput& input) final { return begin(out.get(), input); }
    SampleRun samples(SampleSource& source) final;
    Status finish(const ChecksumCheck* check) final { return end(check); }

protected:
    // Keeps the first failure; returns false.
    bool fail(Status status)
    {
        if (failure_.ok())
            failure_ = std::move(status);
        return false;
    }
    // Whether out's error indicator is clear; otherwise fails with the
    // write error of name.
    bool checkStream(std::FILE* out, const std::string& name);
    // The write error of name for a relay's failure.
    bool failWrite(const std::string& name, int error);

    // The end of the samples of a writer that writes through a relay: waits
    // for its last block, then gives the writer's failure, if any.
    Status relayEnd(BlockRelay& relay, const std::string& name);

    Status failure_;
};

// Why the waveform (host order) cannot be written in the chosen kind, e.g.
// "no sample rate for a sample interval of 0 s"; empty when it can.
std::string exportRefusal(Conversion& c);

// The sample rate that WAV and sigrok files carry for seconds per point S:
// the whole number of Hz nearest to 1 / S (halves round up), at least 1.
// 0 when S gives none: S not a finite number above 0, or a rate above
// 4,294,967,295 Hz.
std::uint32_t sampleRateHz(double secondsPerPoint);
// Why seconds per point S give no sample rate: "no sample rate for a
// sample interval of S s", S with 6 significant digits; empty when
// sampleRateHz(S) is one.
std::string sampleRateRefusal(double secondsPerPoint);

// The name of the waveform's source as the summary line gives it (Ch1,
// Math2, Ref3, ...).
const char* sourceName(const WaveformHeader& h);
