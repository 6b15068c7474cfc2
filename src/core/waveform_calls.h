// SPDX-License-Identifier: Apache-2.0
// The calls a library makes into the converter. Each works with state of its
// own (a fresh Conversion per call or per source), prints nothing but
// through the messages it is given, and may run on several threads at once:
// every conversion keeps its header, its reason and its sample buffers to
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/naming.h"
#include "core/sample_source.h"
#include "core/status.h"
#include "core/streams.h"
#include "core/settings.h"
#include "writers/output_writer.h"
#include "writers/sample_writer.h"

class RecordReader;

// What a conversion found besides its Status.
struct ConversionResult {
    bool checksumRead = false;  // the input has a checksum (a binary waveform file) and it was read
    ChecksumCheck sums{};       // the stored and the computed checksum, when read
    bool checksumMatched() const { return !checksumRead || sums.stored == sums.computed; }
    // What the input is warned of besides its checksum, each without its
    // name (an ISF preamble's NR_PT against its curve block: isfCountWarning).
    std::vector<std::string> warnings;
};

// How a library call wants its output written, beyond the settings.
struct OutputChoices {
    bool whole = false;          // every form through a temporary: the output appears whole or not at all
    bool csvHeaderLine = false;  // the csv header line (csvHeaderLine of the header read) written first
    bool keepExisting = false;   // an existing regular file is not replaced (OutputFile::keepExisting)
    bool standardOutput = false; // written to standard output; the output's name is for the messages
    bool nameFree = false;       // the output's name is known to be free (OutputFile::takeNameAsFree)
    RunFiles* run = nullptr;     // the run whose recorded inputs are never written; none: the input alone
    ReadCount* read = nullptr;   // where the bytes read of the input are counted as they are read; none: nowhere
};

// Converts the waveform file at input (its reader chosen by the extension:
// .WFM and .WF1 binary waveform files, .ISF files, in any case) into the
// file output, in the form the settings give (the letters' forms, or an
// export kind). Messages ("Creating ...", "Bad Checksum ...", the -i summary,
// debug text) go to messages only. Returns a success, or what failed, as
// the command line's file pass gets it; result, when given, gets the
// checksums.
Status convertWaveform(const std::string& input, const std::string& output, const ConversionSettings& settings,
                       ConversionMessages& messages, ConversionResult* result = nullptr,
                       const OutputChoices& choices = {});

// The same for an input of the kind given, whatever its name says.
Status convertWaveform(const std::string& input, InputKind kind, const std::string& output,
                       const ConversionSettings& settings, ConversionMessages& messages,
                       ConversionResult* result = nullptr, const OutputChoices& choices = {});

// The same for the input open in in (at its start), of the kind given,
// named name in every message and output.
Status convertWaveform(FilePtr in, const std::string& name, InputKind kind, const std::string& output,
                       const ConversionSettings& settings, ConversionMessages& messages,
                       ConversionResult* result = nullptr, const OutputChoices& choices = {});

// A waveform file read without writing: its header first, then its samples
// block by block, their own 16-bit values v as the export writers see them
// (8-bit data in the high byte), so that a record larger than memory can be
// streamed. The time and volts of sample k are timeAxis().at(k) and
// voltScale().at(v), the doubles of the --npy rows.
class WaveformSource {
public:
    WaveformSource();
    ~WaveformSource();
    WaveformSource(const WaveformSource&) = delete;
    WaveformSource& operator=(const WaveformSource&) = delete;

    // Opens the file at path and reads its header. Returns a success, or
    // what failed (the reason in words, as --verbose gives it).
    Status open(const std::string& path);

    // The same for a file of the kind given, whatever its name says.
    Status open(const std::string& path, InputKind kind);

    // The same for the file open in in (at its start), of the kind given,
    // named name in every message and output; the source keeps in.
    Status open(FilePtr in, const std::string& name, InputKind kind);

    const WaveformHeader& header() const { return conversion_->header; }
    bool extended() const { return conversion_->extended; }  // an extended-form (.WF1) file
    const std::string& path() const { return path_; }  // the file opened, by the name given
    std::string summary() const;                        // the -i summary line
    const char* sourceName() const;                     // the waveform's source: Ch1, Math2, Ref3, ...
    std::uint32_t points() const { return points_; }          // samples in the record
    TimeAxis timeAxis() const { return TimeAxis(conversion_->header, conversion_->extended); }
    VoltScale voltScale() const { return VoltScale(conversion_->header); }

    // The samples that the file's size leaves room for, at most points():
    // what may be sized before they are read, where the header's count
    // may be far more than the file holds. points() where the size cannot
    // be known (a pipe).
    std::uint32_t pointsHeld() const;

    // Whether the file is long enough for every sample the header counts,
    // from its size: a success, or the failure that reading it to its end
    // would give ("the file ends after N of M samples").
    Status checkSize();

    // Reads up to `most` samples' values into values. Returns a success
    // with count the number read (0 once every sample was read, and then
    // the checksum has been checked); or the failure of a file that ends
    // early or cannot be read.
    Status next(std::int16_t* values, std::size_t most, std::size_t& count);

    // The samples read so far.
    std::uint32_t position() const { return read_; }

    // Goes back to the first sample for another pass over the samples,
    // before the call of next that finishes the record (the input is then
    // closed): a success, or the failure of the seek. The input is
    // seekable, since a pipe or standard input is copied into a file first.
    Status rewind();

    // Goes to sample first (at most points()) for a read of the samples
    // from there on: a success, or the failure of the seek. rewind() for
    // the first sample; after any other the checksum, which covers every
    // sample, is not checked: next() ends at the record's last sample and
    // result() then holds no checksum.
    Status seek(std::uint32_t first);

    // Whether every sample and the checksum after them were read, and the
    // checksums then (a binary waveform file's; none for ISF).
    bool finished() const { return finished_; }
    const ConversionResult& result() const { return result_; }

private:
    Status finish();

    ConversionSettings settings_;
    SilentMessages messages_;
    std::unique_ptr<Conversion> conversion_;
    std::string path_;
    FilePtr in_;
    std::unique_ptr<RecordReader> record_;  // the reader's record after the header
    SampleSource source_{};                 // its samples; the checksum so far
    std::uint32_t points_ = 0;
    std::uint32_t read_ = 0;
    long samplesStart_ = -1;
    unsigned startChecksum_ = 0;            // source_.checksum before the first sample
    bool opened_ = false;
    bool finished_ = false;
    bool ranged_ = false;                   // seek() went past the first sample: no checksum
    ConversionResult result_;
};
