// SPDX-License-Identifier: Apache-2.0
// Flushing and checking the standard output stream.
#include "driver/standard_output.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/program_end.h"

namespace {

// The error number of the first failed flush, 0 while none failed. The C
// library keeps only the stream's error flag; the reason would be lost.
int standardOutputFailure = 0;

}  // namespace

void takeClosedStandardDescriptors()
{
#ifndef _WIN32
    // The lowest free descriptor is the one an open gets: taken in order,
    // each closed one of 0, 1, 2 is the lowest free when its turn comes.
    int callerError = errno;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int taken = open("/dev/null", O_RDONLY);
        if (taken >= 0 && taken != fd)
            close(taken);
    }
    errno = callerError;
#endif
}

void flushStandardOutput()
{
    // The caller's error number is kept: a debug message may come between a
    // failed read and the status taken from it.
    int callerError = errno;
    errno = 0;
    if (std::fflush(stdout) != 0 && standardOutputFailure == 0)
        standardOutputFailure = failureStatus();
    errno = callerError;
}

int checkStandardOutput(int status)
{
    flushStandardOutput();
    int failure = standardOutputFailure;
    if (failure == 0 && std::ferror(stdout))
        failure = EIO;  // a write failed where no flush saw it
    standardOutputFailure = 0;
    if (failure == 0)
        return status;
    std::clearerr(stdout);
    std::fprintf(stderr, "veltrane: standard output: %s\n", std::strerror(failure));
    return 1;
}
