// SPDX-License-Identifier: Apache-2.0
// Dispatch by extension, and the run as a whole.
#include "driver/file_pass.h"

#include <cstdio>

#include "driver/failure_reason.h"
#include "driver/file_identity.h"
#include "driver/options.h"
#include "driver/program_end.h"
#include "driver/settings.h"
#include "driver/standard_output.h"
#include "driver/temporary_output.h"
#include "readers/isf_reader.h"
#include "readers/wfm_reader.h"

namespace {

// The inputs of the line are known for the length of the file pass, however
// it ends.
struct RecordedInputs {
    RecordedInputs(int argc, const char* const* argv) { recordInputFiles(argc, argv); }
    ~RecordedInputs() { forgetInputFiles(); }
    RecordedInputs(const RecordedInputs&) = delete;
    RecordedInputs& operator=(const RecordedInputs&) = delete;
};

// Converts one file argument. Returns false when it failed or was refused;
// an early end of the program (ProgramEnd) passes through.
bool convertFile(const char* arg)
{
    std::string ext = fileExtension(arg);
    if (ext == "WFM" || ext == "WF1") {
        resetFileState();
        if (recallWfmFromFile(arg) != 0) {
            discardTemporaryOutput();
            showReason();
            std::fprintf(stderr, "Error Converting %s\n", arg);
            return false;
        }
    } else if (ext == "ISF") {
        resetFileState();
        if (recallIsfFromFile(arg) != 0) {
            discardTemporaryOutput();
            showReason();
            // The peak-detect and envelope refusal has said why already.
            if (!(tavrinel && peakOrEnvMode))
                std::fprintf(stderr, "Error Converting %s\n", arg);
            return false;
        }
    } else {
        std::fprintf(stderr, "Don't know how to convert %s\n", arg);
    }
    return true;
}

}  // namespace

int filePass(int argc, const char* const* argv)
{
    RecordedInputs inputs(argc, argv);
    bool anyFailed = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-')
            continue;
        startFileReasons(arg);
        bool converted;
        try {
            converted = convertFile(arg);
        } catch (const ProgramEnd&) {
            // A write error or a refusal: with --keep-going it ends this
            // file only.
            if (!runOptions.keepGoing)
                throw;
            discardTemporaryOutput();
            converted = false;
        }
        if (!converted) {
            if (!runOptions.keepGoing)
                return 1;
            anyFailed = true;
        }
    }
    return anyFailed ? 1 : 0;
}

namespace {

int runPasses(int argc, const char* const* argv)
{
    try {
        int status = optionPass(argc, argv, settings, runOptions);
        if (status >= 0)
            return status;
        if (exporting())
            removeTemporaryOnSignals();
        return filePass(argc, argv);
    } catch (const ProgramEnd& end) {
        discardTemporaryOutput();
        return end.status;
    }
}

}  // namespace

int runVeltrane(int argc, const char* const* argv)
{
    takeClosedStandardDescriptors();
    return checkStandardOutput(runPasses(argc, argv));
}
