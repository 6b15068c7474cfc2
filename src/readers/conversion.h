// The steps that both readers take the same way: opening the input and
// naming the output, creating the output, and ending a conversion.
#pragma once

#include <string>

#include "driver/file_pass.h"
#include "driver/program_end.h"

// Opens the input for binary reading and records it as the input being
// converted, then names the output (which may end the program with a
// refusal). Returns 0, or the error number of the open.
int openConversion(const char* path, InputKind kind, FilePtr& in, std::string& outName);

// Announces the output with the format ("Creating %s\n" or "Creating2 %s\n")
// on standard error and opens it for binary writing, refusing an output that
// is one of the inputs (openOutputFile). Returns 0, or the error number of
// the open (EEXIST for the refusal).
int createOutput(const char* announce, const std::string& outName, FilePtr& out);

// Closes the input, then the output with its result checked, or says that
// nothing was converted when there is no output. Returns 0.
int finishConversion(FilePtr& in, FilePtr& out, const std::string& outName);
