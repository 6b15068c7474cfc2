// SPDX-License-Identifier: Apache-2.0
// Steps shared by the binary waveform and the ISF readers.
#include "readers/conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/failure_reason.h"
#include "driver/file_identity.h"
#include "driver/settings.h"
#include "driver/standard_output.h"
#include "driver/temporary_output.h"
#include "writers/export_writer.h"
#include "writers/reports.h"

// Carries a conversion through its shared stages: openConversion opens the input and settles the
// output's name, refuseExport and createOutput decide whether and where to write, and
// finishConversion closes what is open. Settings, header and failure reason travel in the
// Conversion passed to each step. A failing Status tests true, so a caller can stop at the first
// one.
Status openConversion(Conversion& c, const char* path, InputKind kind, FilePtr& in, std::string& outName)
{
    errno = 0;
    in = openFile(path, "rb");
    if (!in) {
        int status = failureStatus();
        c.reason.noteError(path, status);
        return c.failed(status);
    }
    if (c.recordInput)
        noteConvertedInput(path, in.get());
    // A name already in outName is kept, and the form check is then skipped with the naming. When
    // only describing, outName stays as it came.
    if (!describing(c.settings) && outName.empty()) {
        Status refused = refuseOutputForm(path, kind, c.settings);
        if (refused)
            return refused;
        outName = outputName(path, kind, c.settings);
    }
    return Status::success();
}

Status readFailed(Conversion& c, std::FILE* in, const char* region)
{
    int status = readFailureStatus(in);
    c.reason.noteInputEnd(in, "the file ends inside the %s", region);
    return c.failed(status);
}

// Tells a read error, reported with the system's text, from a file that simply ends early,
// reported with how many samples were there. bytesPerSample must not be zero.
Status samplesCut(Conversion& c, std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points)
{
    int status = readFailureStatus(in);
    if (std::ferror(in)) {
        c.reason.noteInput("%s", std::strerror(status));
        return c.failed(status);
    }
    long end = std::ftell(in);
    // A negative start, or an ftell that failed with -1, gives no usable count. Otherwise the
    // division drops a sample cut in half: start 100, end 205 and 2 bytes per sample give 105 / 2
    // = 52 samples.
    if (samplesStart >= 0 && end >= samplesStart)
        c.reason.noteInput("the file ends after %ld of %lu samples", (end - samplesStart) / bytesPerSample,
                           static_cast<unsigned long>(points));
    else
        c.reason.noteInput("the file ends inside the samples (%lu declared)", static_cast<unsigned long>(points));
    return c.failed(status);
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
    // An empty reason means that the waveform can be written in the export kind.
    std::string why = exportRefusal(c);
    if (why.empty())
        return Status::success();
    Status refused = Status::failure(EINVAL, {}, {});
    refused.outcome = Status::Outcome::failed;
    refused.message = "veltrane: " + std::string(path) + ": " + why + "\n";
    return refused;
}

Status createOutput(Conversion& c, const char* announce, const std::string& outName, FilePtr& out)
{
    c.noteText(announce, outName.c_str());
    ReasonScope scope(c.reason, c.verbose);
    if (exporting(c.settings)) {
        // Checked before the temporary is opened, so a refusal leaves none behind.
        if (int refused = refuseInputAsOutput(outName))
            return c.failed(refused);
        int status = openTemporaryOutput(outName, out);
        return status == 0 ? Status::success() : c.failed(status);
    }
    int status = openOutputFile(outName, out);
    if (status != 0 && status != EEXIST)
        c.reason.noteError(outName, status);  // EEXIST: a refusal that says why
    return status == 0 ? Status::success() : c.failed(status);
}

Status closeChecked(Conversion& c, FilePtr& out, const std::string& outName)
{
    // Ownership leaves out here, so that the stream is closed once, by the fclose below.
    std::FILE* f = out.release();
    if (f == nullptr)
        return Status::success();
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    // fclose stands before ok in the condition, so the stream is closed even when the flush
    // failed.
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        return Status::success();
    return writeError(c, outName, errno);
}

Status finishConversion(Conversion& c, FilePtr& in, FilePtr& out, const std::string& outName)
{
    in.reset();
    if (out && exporting(c.settings)) {
        // The output-file code says what failed and ends the file by
        // throwing; it has printed all there is to say then.
        ReasonScope scope(c.reason, c.verbose);
        try {
            commitTemporaryOutput(out, outName);
        } catch (const ProgramEnd&) {
            // The exception stops here and becomes an ended outcome with no message, so that
            // nothing is reported twice.
            Status ended = Status::failure(EIO, {}, {});
            ended.outcome = Status::Outcome::ended;
            return ended;
        }
        return Status::success();
    }
    if (out)
        return closeChecked(c, out, outName);
    // Having no output is still a success, not an error.
    c.noteText("No data was converted\n");
    return Status::success();
}
