// The Windows forms of the POSIX calls of the tests (windows_compat.h).
#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <string>

#include "support/windows_compat.h"

namespace {

// Carries link and truncate over to the wide-character Win32 calls, with wide converting their
// UTF-8 paths. A failure returns -1 with an errno chosen by the step that failed, not translated
// from the system's error code.
std::wstring wide(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    // n counts the terminating NUL: "ab" gives 3, cut to 2 below.
    std::wstring result(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), n);
    result.resize(static_cast<std::size_t>(n - 1));
    return result;
}

}  // namespace

int link(const char* target, const char* name)
{
    // CreateHardLinkW takes the new name first, the reverse of link.
    if (CreateHardLinkW(wide(name).c_str(), wide(target).c_str(), nullptr))
        return 0;
    errno = EACCES;
    return -1;
}

int truncate(const char* path, long long size)
{
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return -1;
    }
    LARGE_INTEGER end;
    end.QuadPart = size;
    // SetEndOfFile acts at the file pointer, so the pointer has to move first.
    bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    if (!ok) {
        errno = EIO;
        return -1;
    }
    return 0;
}
#endif
