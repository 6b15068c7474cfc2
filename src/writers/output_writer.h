// SPDX-License-Identifier: Apache-2.0
// The writer of every output kind, and the choice of it from the table of
// kinds (writers/output_kinds.h).
//
// A reader decodes the header into the conversion and hands the writer the
// parts of the output in file order: the start of the file (a binary
// waveform file's prefix and header image, an export's header), the
// preamble (ISF or Mathcad, with a binary waveform file's first charge
// block), the header just before the samples (the curve block header), the
// samples themselves as a source of stored blocks, and what follows them
// (a binary waveform file's second charge block and checksum, the end of
// an export). The reader keeps the order of its own reads and messages
// between these calls; a writer writes nothing the settings do not ask for.
//
// The samples are handed over as the input stores them (SampleSource), so
// each writer runs its own templated block loop over them: there is one
// virtual call per output part, none per block or per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/conversion.h"
#include "core/status.h"
#include "core/naming.h"
#include "core/sample_source.h"
#include "core/streams.h"
#include "writers/output_kinds.h"
#include "writers/sample_writer.h"

// What a writer is told about the conversion as it starts.
struct WriterInput {
    const char* inName;       // the input argument
    const char* outName;      // the output file's name, for messages
    InputKind kind;           // binary waveform file (the conversion tells the form) or ISF
    std::uint32_t points;     // samples that will follow
    // The name of the file the output is written to, for a kind whose
    // library opens it by its name (OutputKindRow::namedFile): the named
    // temporary; empty where the output is no named file (standard output,
    // a device, a pipe).
    std::string filePath = {};
};

class OutputWriter {
public:
    explicit OutputWriter(Conversion& conversion) : conversion_(conversion) {}
    virtual ~OutputWriter() = default;
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // The start of the file, right after it was created; out is null when
    // no output is written. A writer may close out when it fails.
    virtual Status start(FilePtr& out, const WriterInput& input) = 0;

    // The preamble the settings ask for.
    virtual Status preamble() { return Status::success(); }

    // What stands just before the samples, when they are written.
    virtual Status samplesHead() { return Status::success(); }

    // Reads every sample of the source (or up to the input's end) and writes
    // them. Stops at a failed write or a failure of the writer's own.
    virtual SampleRun samples(SampleSource& source) = 0;

    // What follows the samples; check is the input's checksum, null for ISF
    // input.
    virtual Status finish(const ChecksumCheck* check) = 0;

protected:
    Conversion& conversion_;
};

// The kind the settings choose for an input of that kind: the long
// option's export kind; else a binary waveform file for ISF input with
// -w/-x; else the form of the letters (spreadsheet, Mathcad, raw samples,
// an ASCII list, or an ISF file).
OutputKind outputKind(const ConversionSettings& settings, InputKind input);

// The writer of the kind the settings choose; null when this build has
// none for it (or for --info, which writes nothing).
std::unique_ptr<OutputWriter> makeOutputWriter(Conversion& c, InputKind input);

// Reads the samples of the source only into its checksum, writing nothing.
SampleRun skipSamples(SampleSource& source);
