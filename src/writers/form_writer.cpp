// SPDX-License-Identifier: Apache-2.0
// Writing the letters' forms and the binary waveform file.
#include "writers/form_writer.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "header/byte_order.h"
#include "writers/preamble_writer.h"
#include "writers/sample_loops.h"
#include "writers/wfm_writer.h"

namespace {

class FormWriter : public OutputWriter {
public:
    using OutputWriter::OutputWriter;

    Status start(FilePtr& out, const WriterInput& input) override
    {
        out_ = &out;
        name_ = input.outName;
        return Status::success();
    }

    // The ISF preamble, or the Mathcad header (which is not checked: the
    // first sample's write is).
    Status preamble() override
    {
        const ConversionSettings& s = conversion_.settings;
        if (s.header == 0 || !*out_)
            return Status::success();
        if (s.mathCad)
            writeMathcadHeader(conversion_.header, conversion_.extended, out_->get());
        else if (!writeIsfPreamble(s, conversion_.header, conversion_.extended, out_->get()))
            return writeError(conversion_, name_, errno);
        return Status::success();
    }

    // The curve block header, unless raw.
    Status samplesHead() override
    {
        const ConversionSettings& s = conversion_.settings;
        if (s.raw == 0 &&
            !writeCurveBlockHeader(s, conversion_.header, conversion_.extended, out_->get()))
            return writeError(conversion_, name_, errno);
        return Status::success();
    }

    SampleRun samples(SampleSource& source) override
    {
        const SampleTarget target = sampleTarget(conversion_, out_->get());
        return withSampleLayout(source, [&](auto bytes, auto sum) {
            return passSamples<decltype(bytes)::value>(target, source.in, source.points, source.checksum, sum);
        });
    }

    Status finish(const ChecksumCheck*) override { return Status::success(); }

protected:
    FilePtr* out_ = nullptr;
    std::string name_;
};

class WfmFileWriter : public FormWriter {
public:
    using FormWriter::FormWriter;

    // The prefix, block header and header image; the checksum begins with
    // the image's sum.
    Status start(FilePtr& out, const WriterInput& input) override
    {
        FormWriter::start(out, input);
        if (!out)
            return Status::success();
        if (outputWfmHeader(conversion_, out) != 0)
            return writeFailed(errno);
        sum_ = static_cast<unsigned>(chksumBlock(conversion_.image, shortImageLength));
        return Status::success();
    }

    // The preamble the settings ask for (-w and -x ask for none), then the
    // first charge block.
    Status preamble() override
    {
        if (Status written = FormWriter::preamble(); !written.ok())
            return written;
        if (*out_ && outputChargeData(*out_) != 0)
            return writeFailed(errno);
        return Status::success();
    }

    SampleRun samples(SampleSource& source) override
    {
        SampleRun run = FormWriter::samples(source);
        sum_ = (sum_ + source.checksum) & 0xFFFFu;
        return run;
    }

    // The second charge block and the checksum, high byte first.
    Status finish(const ChecksumCheck*) override
    {
        if (!*out_)
            return Status::success();
        if (outputChargeData(*out_) != 0)
            return writeFailed(errno);
        const unsigned char sum[2] = {static_cast<unsigned char>(sum_ >> 8), static_cast<unsigned char>(sum_ & 0xFF)};
        if (std::fwrite(sum, 1, 2, out_->get()) != 2)
            return writeFailed(errno);
        return Status::success();
    }

private:
    // "Error writing <name>", which ends the file.
    Status writeFailed(int error)
    {
        conversion_.reason.noteError(name_, error);
        return conversion_.failed(error).shownAs(Status::Line::errorWriting, name_).sayingAll();
    }

    unsigned sum_ = 0;
};

}  // namespace

std::unique_ptr<OutputWriter> makeFormWriter(Conversion& c)
{
    return std::make_unique<FormWriter>(c);
}

std::unique_ptr<OutputWriter> makeWfmFileWriter(Conversion& c)
{
    return std::make_unique<WfmFileWriter>(c);
}
