// SPDX-License-Identifier: Apache-2.0
// What every input format gives the conversion: a test of its first bytes,
// and a reader of one record that decodes the header into the conversion,
// hands out the samples as the file stores them (a SampleSource, which the
// writers and the library consume a block at a time), and reads and checks
// what follows them. A reader prints nothing and knows nothing of outputs;
// the driver calls its steps in the one order there is, once per record:
// one virtual call per step, none per block or per sample.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "core/conversion.h"
#include "core/naming.h"
#include "core/sample_source.h"
#include "core/status.h"

// One record of an input, read from its start.
class RecordReader {
public:
    virtual ~RecordReader() = default;

    // Decodes the header into the conversion (its header, form and, for
    // ISF, its layout). A failure ends the conversion; its line, if any,
    // is the classic command line's.
    virtual Status readHeader() = 0;

    // Whether the record whose header was read is one that is not
    // converted: the failure, with its reason noted and the classic
    // command line's line; a success otherwise.
    virtual Status refusal() { return Status::success(); }

    // Reads what lies between the header and the samples. A failure ends
    // the conversion.
    virtual Status beforeSamples() { return Status::success(); }

    // The samples as the file stores them, from where the input stands.
    virtual SampleSource samples() = 0;

    // Whether the samples are read (into the checksum) when none are
    // written.
    virtual bool readsUnwrittenSamples() const = 0;

    // Reads what follows the samples, whose sum the checksum now includes,
    // and notes a checksum that does not match as a message. A failure ends
    // the conversion.
    virtual Status afterSamples(unsigned checksum) = 0;

    // The input's checksums once read, for the writer; null when the input
    // has none.
    virtual const ChecksumCheck* check() const = 0;
};

// Where the classic command line's messages about an input stand against
// the making of its output (each format has always had its own).
enum class MessageOrder {
    // The header dump and -i right after the header; "Creating %s"; the
    // writer started only when an output is written.
    beforeOutput,
    // The envelope refusal before the output; "Creating2 %s"; the writer
    // always started, then the header dump and -i, then the preamble.
    afterStart,
};

// One input format.
struct InputFormat {
    InputKind kind;
    // Whether the first count bytes of a file are this format's beginning.
    bool (*recognises)(const unsigned char* bytes, std::size_t count);
    // The reader of the record in `in` (at its start), named name in every
    // message; name and in must outlive it.
    std::unique_ptr<RecordReader> (*reader)(Conversion& c, const char* name, std::FILE* in);
    MessageOrder order;
};

// The format of the kind.
const InputFormat& inputFormat(InputKind kind);

// The format whose beginning the first count bytes of a file are; null for
// none. The binary container's magic is tried before an ISF preamble.
const InputFormat* recognisedFormat(const unsigned char* bytes, std::size_t count);
