// Steps shared by the binary waveform and the ISF readers.
#include "readers/conversion.h"

#include <cerrno>
#include <cstdio>

#include "driver/file_identity.h"
#include "driver/settings.h"
#include "driver/temporary_output.h"
#include "writers/export_writer.h"

int openConversion(const char* path, InputKind kind, FilePtr& in, std::string& outName)
{
    errno = 0;
    in = openFile(path, "rb");
    if (!in)
        return failureStatus();
    noteConvertedInput(path, in.get());
    outName = outputName(path, kind);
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
    return openOutputFile(outName, out);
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
