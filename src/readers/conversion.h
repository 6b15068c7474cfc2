// The steps that both readers take the same way: opening the input and
// naming the output, creating the output, and ending a conversion.
#pragma once

#include <string>

#include "driver/naming.h"
#include "driver/program_end.h"

// Opens the input for binary reading and records it as the input being
// converted, then names the output (which may end the program with a
// refusal). Returns 0, or the error number of the open.
int openConversion(const char* path, InputKind kind, FilePtr& in, std::string& outName);

// For an export kind, checks that the waveform in refHead (host order) can
// be written in it; when not, says why ("veltrane: <path>: <reason>") and
// returns a non-zero status. Returns 0 otherwise.
int refuseExport(const char* path);

// Announces the output with the format ("Creating %s\n" or "Creating2 %s\n")
// on standard error and opens it for binary writing (an export kind's
// through a temporary file), refusing an output that is one of the inputs
// (openOutputFile, refuseInputAsOutput). Returns 0, or the error number of
// the open (EEXIST for the refusal).
int createOutput(const char* announce, const std::string& outName, FilePtr& out);

// Closes the input, then the output with its result checked (an export
// kind's temporary then takes the output's place), or says that nothing
// was converted when there is no output. Returns 0.
int finishConversion(FilePtr& in, FilePtr& out, const std::string& outName);
