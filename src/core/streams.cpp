// SPDX-License-Identifier: Apache-2.0
// Stream ownership and the error numbers of failed calls.
#include "core/streams.h"

#include <cerrno>

// The stream keeps the C library's own buffer: the sample loops read and
// write whole blocks of 64 KiB, which go past it to the file directly.
FilePtr openFile(const std::string& name, const char* mode)
{
    return platform::openStream(name, mode);
}

int failureStatus()
{
    int error = errno != 0 ? errno : EIO;
    platform::passOnWriteSignal();  // a write that the signal would have ended
    return error;
}

int readFailureStatus(std::FILE* in)
{
    return std::ferror(in) && errno != 0 ? errno : EIO;
}
