// Dispatch by extension, and the run as a whole.
#include "driver/file_pass.h"

#include <cstdio>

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

}  // namespace

int filePass(int argc, const char* const* argv)
{
    RecordedInputs inputs(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-')
            continue;
        std::string ext = fileExtension(arg);
        if (ext == "WFM" || ext == "WF1") {
            resetFileState();
            if (recallWfmFromFile(arg) != 0) {
                discardTemporaryOutput();
                std::fprintf(stderr, "Error Converting %s\n", arg);
                return 1;
            }
        } else if (ext == "ISF") {
            resetFileState();
            if (recallIsfFromFile(arg) != 0) {
                discardTemporaryOutput();
                // The peak-detect and envelope refusal has said why already.
                if (!(tavrinel && peakOrEnvMode))
                    std::fprintf(stderr, "Error Converting %s\n", arg);
                return 1;
            }
        } else {
            std::fprintf(stderr, "Don't know how to convert %s\n", arg);
        }
    }
    return 0;
}

namespace {

int runPasses(int argc, const char* const* argv)
{
    try {
        int status = optionPass(argc, argv);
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
    return checkStandardOutput(runPasses(argc, argv));
}
