// SPDX-License-Identifier: Apache-2.0
// Steps shared by the binary waveform and the ISF readers.
#include "readers/reader_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/kind_plan.h"
#include "core/output_file.h"
#include "core/failure_reason.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "writers/export_writer.h"
#include "writers/reports.h"

Status openConversion(Conversion& c, const char* path, InputKind kind, FilePtr& in, std::string& outName)
{
    errno = 0;
    in = openFile(path, "rb");
    if (!in) {
        int status = failureStatus();
        c.reason.noteError(path, status);
        return c.failed(status);
    }
    return beginConversion(c, path, kind, in.get(), outName);
}

Status beginConversion(Conversion& c, const char* name, InputKind kind, std::FILE* in, std::string& outName)
{
    c.output().noteInput(name, in);
    if (!describing(c.settings) && outName.empty()) {
        Status refused = refuseOutputForm(name, kind, c.settings);
        if (refused)
            return refused;
        outName = outputName(name, kind, c.settings);
    }
    return Status::success();
}

Status readFailed(Conversion& c, std::FILE* in, const char* region)
{
    int status = readFailureStatus(in);
    c.reason.noteInputEnd(in, "the file ends inside the %s", region);
    return c.failed(status);
}

Status samplesCut(Conversion& c, std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points)
{
    int status = readFailureStatus(in);
    if (std::ferror(in)) {
        c.reason.noteInput("%s", platform::errorText(status).c_str());
        return c.failed(status);
    }
    long end = std::ftell(in);
    if (samplesStart >= 0 && end >= samplesStart)
        return samplesEnded(c, static_cast<std::uint64_t>((end - samplesStart) / bytesPerSample), points);
    c.reason.noteInput("the file ends inside the samples (%lu declared)", static_cast<unsigned long>(points));
    return c.failed(status);
}

Status samplesEnded(Conversion& c, std::uint64_t held, std::uint32_t points)
{
    c.reason.noteInput("the file ends after %llu of %lu samples", static_cast<unsigned long long>(held),
                       static_cast<unsigned long>(points));
    return c.failed(EIO);
}

void noteCurveHeaderTooLong(Conversion& c, std::uint32_t points)
{
    c.reason.noteInput("the record of %lu points is too long for a curve block header, "
                       "whose byte count has at most nine digits",
                       static_cast<unsigned long>(points));
}

Status describeOnly(Conversion& c, const char* path)
{
    c.messages.debug(std::string(path) + ": " + summaryLine(c.header, c.extended) + "\n");
    return Status::success();
}

Status refuseExport(Conversion& c, const char* path)
{
    if (!exporting(c.settings))
        return Status::success();
    std::string why = exportRefusal(c);
    if (why.empty())
        return Status::success();
    Status refused = Status::failure(EINVAL, {}, {});
    refused.outcome = Status::Outcome::failed;
    refused.message = "veltrane: " + std::string(path) + ": " + why + "\n";
    return refused;
}

// What the output file's failure is for the conversion: its reason noted
// (the first one noted is kept), its fixed message kept.
Status outputFailed(Conversion& c, const Status& s)
{
    if (!s.reason.empty())
        c.reason.note(s.name, "%s", s.reason.c_str());
    Status failure = c.failed(s.error);
    if (failure.name.empty())
        failure.name = s.name;
    failure.outcome = s.outcome;
    failure.message = s.message;
    return failure;
}

Status createOutput(Conversion& c, const char* announce, const std::string& outName, FilePtr& out)
{
    c.noteText(announce, outName.c_str());
    OutputFile& output = c.output();
    bool whole = exporting(c.settings) || c.wholeOutput;
    Status opened = output.open(outName, whole ? OutputFile::Form::whole : OutputFile::Form::direct);
    out = std::move(output.stream());
    if (opened)
        return outputFailed(c, opened);
    const std::string preface = c.csvHeaderLine ? csvHeaderLine(c.header) : std::string();
    if (!preface.empty() && std::fwrite(preface.data(), 1, preface.size(), out.get()) != preface.size())
        return writeError(c, outName, errno);
    return Status::success();
}

Status finishConversion(Conversion& c, FilePtr& in, FilePtr& out, const std::string& outName)
{
    in.reset();
    if (!out) {
        c.noteText("No data was converted\n");
        return Status::success();
    }
    OutputFile& output = c.output();
    output.stream() = std::move(out);
    Status closed = output.pending() ? output.close() : closeChecked(output.stream(), outName);
    if (closed)
        return outputFailed(c, closed);
    return Status::success();
}
