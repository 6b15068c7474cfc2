// SPDX-License-Identifier: Apache-2.0
// The standard output stream carries the header dump and the debug
// messages. A failed write to it (a full disk, a closed pipe) must not pass
// for a success: the first failure's reason is kept, and the run's end says
// so and changes the exit status.
#pragma once

// POSIX: takes each of descriptors 0, 1 and 2 that is closed with the null
// device opened read-only, so that no file the program opens gets it (the
// header dump or a message would land in the output) and a write to that
// stream fails with EBADF as it does while it is closed. Call at the start
// of the run; does nothing elsewhere.
void takeClosedStandardDescriptors();

// The two below are bridge functions over the classic command line's
// RunFiles (RunFiles::flushStandardOutput, RunFiles::checkStandardOutput),
// defined in output_bridge.cpp.

// Flushes standard output, keeping the reason of the first failure; errno
// is left as it was.
void flushStandardOutput();

// Flushes standard output and checks it, then forgets any kept failure.
// When a write to it failed during the run, prints "veltrane: standard
// output: <reason>" on standard error and returns 1; otherwise returns
// status.
int checkStandardOutput(int status);
