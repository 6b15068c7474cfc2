// The standard output stream carries the header dump and the debug
// messages. A failed write to it (a full disk, a closed pipe) must not pass
// for a success: the first failure's reason is kept, and the run's end says
// so and changes the exit status.
#pragma once

// Flushes standard output, keeping the reason of the first failure; errno
// is left as it was.
void flushStandardOutput();

// Flushes standard output and checks it, then forgets any kept failure.
// When a write to it failed during the run, prints "veltrane: standard
// output: <reason>" on standard error and returns 1; otherwise returns
// status.
int checkStandardOutput(int status);
