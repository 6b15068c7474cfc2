// SPDX-License-Identifier: Apache-2.0
// The step between a reader and a writer: once the reader has decoded the
// header into the conversion, and the output's start and preamble are
// written, the reader gives the samples as a source of stored blocks and
// the writer consumes them; then the reader reads what follows them (a
// binary waveform file's charge block and checksum) and the writer writes
// what follows them in its kind.
#pragma once

#include <string>

#include "core/conversion.h"
#include "core/status.h"
#include "core/streams.h"
#include "writers/output_writer.h"

// What a reader gives of one record once its header is read.
class RecordReader {
public:
    virtual ~RecordReader() = default;

    // Reads what lies between the header and the samples. A failure ends
    // the conversion.
    virtual Status beforeSamples() { return Status::success(); }

    // The samples as the file stores them, from where the input stands.
    virtual SampleSource samples() = 0;

    // Whether the samples are read (into the checksum) when none are
    // written.
    virtual bool readsUnwrittenSamples() const = 0;

    // Reads what follows the samples, whose sum the checksum now includes,
    // and reports a checksum that does not match. A failure ends the
    // conversion.
    virtual Status afterSamples(unsigned checksum) = 0;

    // The input's checksums for the writer; null when the input has none.
    virtual const ChecksumCheck* check() const = 0;
};

// Runs the conversion from the samples on: the reader's part before the
// samples, the writer's header of the samples and the samples (when the
// settings write them), the reader's part after them, the writer's end,
// and the closing of input and output. The failures, in this order: a
// failed write, the writer's own failure, an input that ends inside the
// samples ("the file ends after N of M samples").
Status convertRecord(Conversion& c, RecordReader& reader, OutputWriter& writer, FilePtr& in, FilePtr& out,
                     const std::string& outName);
