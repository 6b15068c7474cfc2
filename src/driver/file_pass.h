// The file pass: each file argument goes to the reader that its extension
// names; the first failure ends the run.
#pragma once

#include <string>

#include "driver/naming.h"

// Converts the file arguments in order. Returns the exit status; an early
// end of the program (ProgramEnd) passes through.
int filePass(int argc, const char* const* argv);

// The whole program: option pass, then file pass, then the check of
// standard output (checkStandardOutput). Returns the exit status.
int runVeltrane(int argc, const char* const* argv);
