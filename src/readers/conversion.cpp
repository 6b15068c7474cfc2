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

int openConversion(const char* path, InputKind kind, FilePtr& in, std::string& outName)
{
    errno = 0;
    in = openFile(path, "rb");
    if (!in) {
        int status = failureStatus();
        noteErrorReason(path, status);
        return status;
    }
    noteConvertedInput(path, in.get());
    if (!describing())
        outName = outputName(path, kind);
    return 0;
}

int readFailed(std::FILE* in, const char* region)
{
    int status = readFailureStatus(in);
    noteInputEnd(in, "the file ends inside the %s", region);
    return status;
}

int samplesCut(std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points)
{
    int status = readFailureStatus(in);
    if (std::ferror(in)) {
        noteInputReason("%s", std::strerror(status));
        return status;
    }
    long end = std::ftell(in);
    if (samplesStart >= 0 && end >= samplesStart)
        noteInputReason("the file ends after %ld of %lu samples", (end - samplesStart) / bytesPerSample,
                        static_cast<unsigned long>(points));
    else
        noteInputReason("the file ends inside the samples (%lu declared)", static_cast<unsigned long>(points));
    return status;
}

void noteCurveHeaderTooLong(std::uint32_t points)
{
    noteInputReason("the record of %lu points is too long for a curve block header, "
                    "whose byte count has at most nine digits",
                    static_cast<unsigned long>(points));
}

int describeOnly(const char* path)
{
    std::printf("%s: %s\n", path, summaryLine().c_str());
    flushStandardOutput();
    return 0;
}

int refuseExport(const char* path)
{
    if (!exporting())
        return 0;
    std::string why = exportRefusal();
    if (why.empty())
        return 0;
    showProblem(path, "%s", why.c_str());
    return EINVAL;
}

int createOutput(const char* announce, const std::string& outName, FilePtr& out)
{
    std::fprintf(stderr, announce, outName.c_str());
    if (exporting()) {
        if (int refused = refuseInputAsOutput(outName))
            return refused;
        return openTemporaryOutput(outName, out);
    }
    int status = openOutputFile(outName, out);
    if (status != 0 && status != EEXIST)
        noteErrorReason(outName, status);  // EEXIST: a refusal that says why
    return status;
}

int finishConversion(FilePtr& in, FilePtr& out, const std::string& outName)
{
    in.reset();
    if (out && exporting())
        commitTemporaryOutput(out, outName);
    else if (out)
        closeOutput(out, outName);
    else
        std::fputs("No data was converted\n", stderr);
    return 0;
}
