// SPDX-License-Identifier: Apache-2.0
// The file pass: each file argument goes to the reader that its extension
// names; the first failure ends the run, or with --keep-going only that
// file.
#pragma once

#include <string>

#include "core/output_file.h"
#include "core/status.h"
#include "core/naming.h"
#include "core/settings.h"

// Converts the file arguments in order with the settings and run options
// that the option pass made, printing every message of the classic command
// line. The run's files record the arguments for the length of the pass.
// Returns the exit status (1 when a file failed).
int filePass(int argc, const char* const* argv, RunFiles& run, const ConversionSettings& settings,
             const RunOptions& options);

// Prints what the classic command line says about a failed file: with
// verbose the reason ("veltrane: NAME: REASON"), then the failure's fixed
// line (classicLine), then, unless that says all, "Error Converting <arg>".
void showFailure(const Status& status, const char* arg, bool verbose);

// The whole program: option pass, then file pass, then the check of
// standard output (RunFiles::checkStandardOutput). Returns the exit status.
int runVeltrane(int argc, const char* const* argv);
