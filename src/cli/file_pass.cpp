// SPDX-License-Identifier: Apache-2.0
// Dispatch by extension, and the run as a whole.
#include "cli/file_pass.h"

#include <cerrno>
#include <cstdio>

#include "cli/commands.h"
#include "core/conversion.h"
#include "core/output_file.h"
#include "core/record_driver.h"
#include "cli/options.h"
#include "cli/printed_messages.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "writers/parallel_text.h"

namespace {

// Converts one file argument, each in a fresh conversion. Returns false
// when it failed or was refused, after saying so.
bool convertFile(const char* arg, RunFiles& run, const ConversionSettings& settings, const RunOptions& options)
{
    InputKind kind = InputKind::wfm;
    if (!inputKindOfName(arg, kind)) {
        std::fprintf(stderr, "Don't know how to convert %s\n", arg);
        platform::passOnWriteSignal();
        return true;
    }
    PrintedMessages messages(run);
    Conversion c(settings, messages, arg);
    c.run = &run;
    Status status = convertInput(c, arg, kind);
    if (status.ok())
        return true;
    c.output().discard();
    showFailure(status, arg, options.verbose);
    return false;
}

}  // namespace

void showFailure(const Status& status, const char* arg, bool verbose)
{
    if (verbose && !status.reason.empty())
        std::fprintf(stderr, "veltrane: %s: %s\n", status.name.c_str(), status.reason.c_str());
    std::fputs(classicLine(status).c_str(), stderr);
    if (!status.saidAll)
        std::fprintf(stderr, "Error Converting %s\n", arg);
    platform::passOnWriteSignal();
}

int filePass(int argc, const char* const* argv, RunFiles& run, const ConversionSettings& settings,
             const RunOptions& options)
{
    run.noClobber = options.noClobber;
    run.recordInputs(argc, argv);
    bool anyFailed = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-')
            continue;
        if (!convertFile(arg, run, settings, options)) {
            if (!options.keepGoing) {
                run.forgetInputs();
                return 1;
            }
            anyFailed = true;
        }
    }
    run.forgetInputs();
    return anyFailed ? 1 : 0;
}

int runVeltrane(int argc, const char* const* argv)
{
    platform::takeClosedStandardDescriptors();
    // Standard output is checked here, once, whatever the command.
    RunFiles run;
    int command = runCommand(argc, argv, run);
    if (command >= 0)
        return run.checkStandardOutput(command);
    ConversionSettings settings;
    RunOptions options;
    int status = optionPass(argc, argv, settings, options);
    shareThreads(settings, textThreads(), 1);
    if (status < 0) {
        // Only the export kinds write through a temporary, which a signal
        // that ends the program must not leave behind.
        if (exporting(settings))
            platform::removeTemporariesOnSignals();
        status = filePass(argc, argv, run, settings, options);
    }
    return run.checkStandardOutput(status);
}
