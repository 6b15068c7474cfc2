// The file pass: each file argument goes to the reader that its extension
// names; the first failure ends the run. Also the output naming rule that
// both readers apply.
#pragma once

#include <string>

// The upper-cased extension of a name: at most three characters after the
// first '.' of its last path component (after the last '/'); empty when
// that component has no '.'.
std::string fileExtension(const char* name);

enum class InputKind { wfm, isf };

// The output file's name for an input: the argument through the first '.'
// of its last path component, then the extension that the settings choose.
// Ends the program for a binary waveform input while `wfm` is set, and for
// an ISF input that the settings would turn into ISF again.
std::string outputName(const char* path, InputKind kind);

// Converts the file arguments in order. Returns the exit status; an early
// end of the program (ProgramEnd) passes through.
int filePass(int argc, const char* const* argv);

// The whole program: option pass, then file pass, then the check of
// standard output (checkStandardOutput). Returns the exit status.
int runVeltrane(int argc, const char* const* argv);
