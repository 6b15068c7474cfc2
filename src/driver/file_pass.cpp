// SPDX-License-Identifier: Apache-2.0
// Dispatch by extension, and the run as a whole.
#include "driver/file_pass.h"

#include <cerrno>
#include <cstdio>

#include "core/conversion.h"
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

// Converts one file argument, each in a fresh conversion. Returns false
// when it failed or was refused, after saying so.
bool convertFile(const char* arg, const ConversionSettings& settings, const RunOptions& options)
{
    std::string ext = fileExtension(arg);
    bool wfm = ext == "WFM" || ext == "WF1";
    if (!wfm && ext != "ISF") {
        std::fprintf(stderr, "Don't know how to convert %s\n", arg);
        return true;
    }
    PrintedMessages messages;
    Conversion c(settings, messages, arg);
    c.verbose = options.verbose;
    ReasonScope scope(c.reason, options.verbose);
    Status status;
    try {
        status = wfm ? recallWfmFromFile(c, arg) : recallIsfFromFile(c, arg);
    } catch (const ProgramEnd&) {
        // The output-file code ended the file; it has said why.
        status = Status::failure(EIO, {}, {});
        status.outcome = Status::Outcome::ended;
    }
    if (status.ok())
        return true;
    discardTemporaryOutput();
    showFailure(status, arg, options.verbose);
    return false;
}

}  // namespace

void showFailure(const Status& status, const char* arg, bool verbose)
{
    if (verbose && !status.reason.empty())
        std::fprintf(stderr, "veltrane: %s: %s\n", status.name.c_str(), status.reason.c_str());
    std::fputs(status.message.c_str(), stderr);
    if (status.outcome == Status::Outcome::failed)
        std::fprintf(stderr, "Error Converting %s\n", arg);
}

int filePass(int argc, const char* const* argv, const ConversionSettings& settings, const RunOptions& options)
{
    RecordedInputs inputs(argc, argv);
    bool anyFailed = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-')
            continue;
        if (!convertFile(arg, settings, options)) {
            if (!options.keepGoing)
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
        ConversionSettings settings;
        RunOptions options;
        int status = optionPass(argc, argv, settings, options);
        if (status >= 0)
            return status;
        runOptions = options;  // for the output-file code
        if (exporting(settings))
            removeTemporaryOnSignals();
        return filePass(argc, argv, settings, options);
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
