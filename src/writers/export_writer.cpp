// SPDX-License-Identifier: Apache-2.0
// The export kinds' common pieces: the block loop that hands them values,
// the refusals, the sample rate.
#include "writers/export_writer.h"

#include <cerrno>
#include <cmath>

#include "core/settings.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/block_relay.h"
#include "writers/number_format.h"
#include "writers/output_kinds.h"
#include "writers/preamble_writer.h"
#include "writers/sample_loops.h"

bool ExportWriter::checkStream(std::FILE* out, const std::string& name)
{
    // The stream's error indicator stays set until cleared, so one check covers earlier writes
    // too; errno must still be that of the failed write.
    if (!std::ferror(out))
        return true;
    return fail(writeError(conversion_, name, errno));
}

Status ExportWriter::relayEnd(BlockRelay& relay, const std::string& name)
{
    // A failure already recorded is kept and returned as it is: finish, with its final step, is
    // then skipped.
    if (failure_.ok()) {
        if (int error = relay.finish())
            failWrite(name, error);
    }
    return failure_;
}

bool ExportWriter::failWrite(const std::string& name, int error)
{
    return fail(writeError(conversion_, name, error));
}

SampleRun ExportWriter::samples(SampleSource& source)
{
    // The type of bytes carries its value, which makes it a template argument: exportSamples is
    // compiled separately for each layout.
    return withSampleLayout(source, [&](auto bytes, auto sum) {
        return sample_loop::exportSamples<decltype(bytes)::value>(*this, source.in, source.points, source.checksum,
                                                                  sum, conversion_.readCount);
    });
}

std::uint32_t sampleRateHz(double secondsPerPoint)
{
    // The negated comparison also catches NaN, along with zero and negative intervals.
    if (!(secondsPerPoint > 0) || !std::isfinite(secondsPerPoint))
        return 0;
    // Every build works out doubles in double precision (checked in
    // byte_order.cpp), so 1 / 0.4 is 2.5 before the half is added.
    double rate = std::floor(1.0 / secondsPerPoint + 0.5);
    // The cast below needs a value that fits 32 bits: 1e-10 s would give 10000000000, so it yields
    // 0.
    if (!(rate <= 4294967295.0))
        return 0;
    // 4 s gives floor(0.75) = 0, raised to 1 because 0 means no rate.
    return rate < 1 ? 1 : static_cast<std::uint32_t>(rate);
}

std::string sampleRateRefusal(double secondsPerPoint)
{
    if (sampleRateHz(secondsPerPoint) != 0)
        return {};
    char text[formatRoom];
    char* end = formatGeneral(text, secondsPerPoint, 6);
    return "no sample rate for a sample interval of " + std::string(text, end) + " s";
}

std::string exportRefusal(Conversion& c)
{
    // An empty string means no refusal, here because no export kind is found.
    const OutputKindRow* row = exportKindRow(c.settings.exportKind);
    if (row == nullptr)
        return {};
    if (row->refusal != nullptr) {
        std::string why = row->refusal(c);
        if (!why.empty())
            return why;
    }
    // The writer is made only to learn whether one exists, and dropped at once.
    if (!makeOutputWriter(c, InputKind::wfm))
        return std::string("this build has no writer for .") + row->extension + " files";
    return {};
}

const char* sourceName(const WaveformHeader& h)
{
    return symbolName(sourceWfm, h.sourceWfm);
}
