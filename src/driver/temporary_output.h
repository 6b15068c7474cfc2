// SPDX-License-Identifier: Apache-2.0
// Outputs that appear whole or not at all. The export kinds write to a
// temporary file beside the output (beside the file that a symbolic link
// names) and rename it onto the output only after the last byte was
// written and the close succeeded; on every failure, and on a signal that
// ends the program (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ and the
// like), the temporary is removed, so that no partial file is left and an
// existing file of the output's name is unchanged. A new output gets the
// mode any output gets (0666 less the umask), a replaced one keeps its
// permission bits. The file of a standard stream and any output that is not
// a regular file (a device, a named pipe) are written directly, opened as
// openOutputFile opens them.
//
// These are the classic command line's functions over its OutputFile
// (core/output_file.h, Form::whole), defined in output_bridge.cpp.
#pragma once

#include <string>

#include "driver/program_end.h"

// Opens the output of outName for binary writing, through a temporary
// where the name is a regular file or does not exist yet. Returns 0, or the
// error number of the failed call (its text noted as the reason). With
// --no-clobber, an existing name is refused (refuseExistingOutput).
int openTemporaryOutput(const std::string& outName, FilePtr& out);

// Closes out with the result checked ("Write Error on <name>"), then puts
// the temporary in the output's place. Ends the program when that fails.
// With --no-clobber, the temporary is linked or renamed only where no file
// of the name has appeared meanwhile.
void commitTemporaryOutput(FilePtr& out, const std::string& outName);

// Removes the temporary of a conversion that did not finish; does nothing
// when there is none.
void discardTemporaryOutput();

// Makes each signal whose default action ends the program (SIGHUP, SIGINT,
// SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ) remove the
// pending temporary before the program ends by it; only those still at
// their default are caught, an ignored one stays ignored. Crash signals are
// not caught.
void removeTemporaryOnSignals();
