// SPDX-License-Identifier: Apache-2.0
// Included into every test source of the Windows build: the POSIX calls the
// tests make, in the forms Windows has. A directory is made without a mode;
// a hard link is CreateHardLinkW's. Symbolic links, named pipes and lstat's
// link bit have no counterpart here: the calls fail (or say "no link"), and
// the tests that need them are kept out of the Windows run (their label:
// posix).
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

inline int mkdir(const char* path, int /*mode*/)
{
    return _mkdir(path);
}

// A hard link (CreateHardLinkW); windows_compat.cpp, so that no test
// source sees <windows.h>.
int link(const char* target, const char* name);

// A file made this long (64-bit sizes), as ftruncate would; windows_compat.cpp.
int truncate(const char* path, long long size);

inline int symlink(const char* /*target*/, const char* /*name*/)
{
    errno = ENOSYS;
    return -1;
}

inline int mkfifo(const char* /*name*/, int /*mode*/)
{
    errno = ENOSYS;
    return -1;
}

inline int lstat(const char* path, struct stat* st)
{
    return stat(path, st);
}

// The environment of the test process, which the programs it starts inherit.
inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value);
}

// An empty value removes the variable on this system.
inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#endif
