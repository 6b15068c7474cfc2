// SPDX-License-Identifier: Apache-2.0
// The export kinds: output files for other programs (NumPy, audio tools,
// sigrok/PulseView, a picture, JSON), chosen by a long option. Each kind is
// a writer of its own, fed by the readers' sample loop with runs of samples
// at a time; none holds the record, so memory stays flat in its length.
//
// A writer sees the waveform through refHead (in host order) and ealWfm,
// and the samples as their own signed 16-bit values v (8-bit data in the
// high byte). It writes through the stream it is given and ends the program
// with "Write Error on <name>" when the stream's error indicator is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/naming.h"

// The checksums of a binary waveform file, when the input has them.
struct ChecksumCheck {
    unsigned stored;
    unsigned computed;
};

// What a writer is told about the conversion as it begins.
struct ExportInput {
    const char* inName;       // the input argument
    const char* outName;      // the output file's name, for messages
    InputKind kind;           // binary waveform file (ealWfm tells the form) or ISF
    std::uint32_t points;     // samples that will follow
};

class ExportWriter {
public:
    virtual ~ExportWriter() = default;

    // Writes what stands before the samples.
    virtual void begin(std::FILE* out, const ExportInput& input) = 0;

    // A run of consecutive samples, the first of which is number first.
    virtual void samples(std::uint32_t first, const std::int16_t* values, std::size_t count) = 0;

    // The last run of samples has been handed over (or the input ended
    // before it): a writer that writes on a thread of its own waits for it
    // here, and ends the program with the write error when a write failed.
    virtual void samplesEnd() {}

    // Writes what follows the samples; check is null for ISF input.
    virtual void end(const ChecksumCheck* check) = 0;
};

// The writer of the export kind the settings chose; null for the standard
// output.
std::unique_ptr<ExportWriter> makeExportWriter();

// Why the waveform in refHead (host order) cannot be written in the chosen
// kind, e.g. "no sample rate for a sample interval of 0 s"; empty when it
// can.
std::string exportRefusal();

// The sample rate that WAV and sigrok files carry for seconds per point S:
// the whole number of Hz nearest to 1 / S (halves round up), at least 1.
// 0 when S gives none: S not a finite number above 0, or a rate above
// 4,294,967,295 Hz.
std::uint32_t sampleRateHz(double secondsPerPoint);

// The name of the waveform's source as the summary line gives it (Ch1,
// Math2, Ref3, ...).
const char* sourceName();
