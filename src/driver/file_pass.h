// SPDX-License-Identifier: Apache-2.0
// The file pass: each file argument goes to the reader that its extension
// names; the first failure ends the run, or with --keep-going only that
// file.
#pragma once

#include <string>

#include "driver/naming.h"

// Converts the file arguments in order. Returns the exit status (1 when a
// file failed); an early end of the program (ProgramEnd) passes through,
// except with --keep-going, where it ends the file being converted.
int filePass(int argc, const char* const* argv);

// The whole program: option pass, then file pass, then the check of
// standard output (checkStandardOutput). Returns the exit status.
int runVeltrane(int argc, const char* const* argv);
