// SPDX-License-Identifier: Apache-2.0
// Reading one ISF file. The preamble is parsed into the conversion's
// header, from which the binary waveform writer packs its header image and
// the reports and writers take their numbers. Samples are one byte, or two
// in the order BYT_OR names, and are streamed a block at a time.
#include "readers/isf_reader.h"

#include <cstdio>
#include <string>

#include "core/conversion.h"
#include "core/failure_reason.h"
#include "header/code_tables.h"
#include "readers/isf_parser.h"

namespace {

bool isNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the preamble read said peak detect or envelope with a second
// WFMPRE keyword: such a record is not converted.
bool envelopeRecord(const Conversion& c)
{
    return c.isf.secondWfmpre && c.isf.envelope;
}

// The record of an ISF file: its preamble, then the samples, one byte, or
// two in the order BYT_OR names, and nothing after them that is read.
class IsfRecord : public RecordReader {
public:
    IsfRecord(Conversion& c, const char* path, std::FILE* in) : c_(c), path_(path), in_(in) {}

    Status readHeader() override
    {
        c_.extended = false;
        if (parseIsfWfmpre(c_, in_) == 0)
            return Status::success();
        Status failed = c_.failedInData();
        failed.shownAs(Status::Line::isfPreamble, path_);
        // A preamble that had said peak detect or envelope with a second
        // WFMPRE keyword before it failed is not said to fail again.
        failed.saidAll = envelopeRecord(c_);
        return failed;
    }

    Status refusal() override
    {
        if (!envelopeRecord(c_))
            return Status::success();
        c_.reason.noteInput("peak detect and envelope records with a second WFMPRE keyword are not converted");
        return c_.failedInData().shownAs(Status::Line::envelope).sayingAll();
    }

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
    const char* path_;
    std::FILE* in_;
};

}  // namespace

bool beginsWithPreamble(const unsigned char* bytes, std::size_t count)
{
    std::size_t i = 0;
    while (i < count && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i < count && bytes[i] == ':')
        ++i;
    std::string name;
    while (i < count && isNameChar(bytes[i]))
        name += static_cast<char>(bytes[i++]);
    if (name.empty())
        return false;
    return symbolId(headerTok, name.c_str()) != 0 || symbolId(subHeaderTok, name.c_str()) != 0 ||
           upperSymbolId(sourceWfm, name.c_str()) != 0;
}

std::unique_ptr<RecordReader> isfReader(Conversion& c, const char* name, std::FILE* in)
{
    return std::make_unique<IsfRecord>(c, name, in);
}
