// Included into every test source of the Windows build: the POSIX calls the
// tests make, in the forms the Windows C runtime has. A directory is made
// without a mode; symbolic links do not exist, so the tests that need one
// fail at once and are kept out of the Windows run (their label: posix).
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>

#include <cerrno>

inline int mkdir(const char* path, int /*mode*/)
{
    return _mkdir(path);
}

inline int symlink(const char* /*target*/, const char* /*link*/)
{
    errno = ENOSYS;
    return -1;
}
#endif
