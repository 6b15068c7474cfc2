// SPDX-License-Identifier: Apache-2.0
// The command lines `veltrane convert`, `veltrane info` and `veltrane help`,
// chosen when the first argument is exactly one of those words. They follow
// the conventions of today's tools (GNU option syntax, errors that name the
// problem, nothing replaced unless asked). A first argument that can only be
// one of them mistyped ("inf") is refused; every other one keeps the classic
// command line `veltrane [flags] files`.
#pragma once

#include <string>
#include <vector>

#include "core/input_walk.h"
#include "core/kind_plan.h"
#include "core/output_file.h"

// What `veltrane convert` was asked for, after its options were checked.
struct ConvertRequest {
    const OutputKindRow* kind = nullptr;  // given by --to, or found from the extension of a single -o FILE
    FormOptions form;                     // --bits, --byte-order, --encoding, --no-header
    bool haveOutput = false;              // -o PATH was given
    std::string output;                   // PATH as given ("-": standard output)
    bool recursive = false;               // -r: folder arguments are walked
    WalkFilter walk{true, {}};            // the names the walk leaves out: hidden ones unless --hidden, --exclude
    bool force = false;                   // -f: an existing output is replaced
    bool dryRun = false;                  // -n: what the run would do is said, nothing is done
    bool verbose = false;                 // -v: "IN -> OUT" per converted file
    bool quiet = false;                   // -q: failures only, no count line
    unsigned jobs = 0;                    // -j N; 0: one per processor
    bool merge = false;                   // --merge: one output holding every input as a channel
    std::vector<std::string> paths;       // the PATH operands in order ("-": standard input)
};

// What `veltrane info` was asked for.
struct InfoRequest {
    bool json = false;                // --json: one JSON object per line
    bool table = false;               // --table: one aligned line per file, all at the end
    bool measure = false;             // --measure: the pulse and level figures of each record too
    bool recursive = false;           // -r
    WalkFilter walk{true, {}};        // --hidden, --exclude, as for convert
    std::vector<std::string> paths;   // the PATH operands in order ("-": standard input)
};

// Reads a command line whose first argument (argv[1]) is "convert", "info"
// or "help" and runs it, with the run's files. Returns the exit status; 2
// after "veltrane: unknown command 'inf'; did you mean 'veltrane info'?"
// for a word within two edits of one of them that has no '-' first, no '.'
// and names nothing on the file system; -1 for any other argv[1] (the
// classic command line then reads the arguments). Standard output is left to the caller to check, once,
// at the end (RunFiles::checkStandardOutput), as for every command.
int runCommand(int argc, const char* const* argv, RunFiles& run);

// The option passes. Each returns -1 when the request is filled and the run
// is to follow; otherwise the exit status after printing the help (0, on
// standard output, unchecked) or a usage error (2: "veltrane convert: unknown option
// '--csv'", then "Try 'veltrane convert --help'.", on standard error).
// args are the arguments after the command's name.
int parseConvert(const std::vector<std::string>& args, ConvertRequest& request);
int parseInfo(const std::vector<std::string>& args, InfoRequest& request);

// `veltrane help [convert|info]`: the help asked for, on standard output.
int runHelp(const std::vector<std::string>& args);

// The runs, with the run's files. Each returns the exit status: 0 when every
// input was converted (described) or skipped, 1 when any failed; a failed
// write to standard output is kept in run for the caller's check.
int runConvert(const ConvertRequest& request, RunFiles& run);
int runInfo(const InfoRequest& request, RunFiles& run);
