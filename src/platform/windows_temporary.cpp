// SPDX-License-Identifier: Apache-2.0
// Windows: the temporary is made with CreateFileW beside the output, marked
// to be deleted when its handle closes until it is kept (however the program
// ends, killed or by Ctrl+C, no temporary is left), and moved onto the
// output with MoveFileExW. Windows has no file modes to carry over.
#include <windows.h>

#include <cerrno>
#include <mutex>
#include <random>

#include "platform/path_rule.h"
#include "platform/windows_text.h"
#include "platform/platform.h"
#include "platform/temporary_registry.h"

namespace platform {

namespace {

// Marks the temporary to be deleted when its handle closes, or clears the
// mark. Returns 0 or the error number.
int markForDeletion(HANDLE h, bool deleteOnClose)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    if (SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition))
        return 0;
    return errnoOfSystemError(GetLastError());
}

void removeName(const wchar_t* name)
{
    DeleteFileW(name);
}

BOOL WINAPI removeOnConsoleEnd(DWORD)
{
    removeRecordedTemporaries(removeName);
    return FALSE;  // the default handler ends the program
}

}  // namespace

int makeTemporaryBeside(const std::string& name, unsigned, TargetName, Temporary& temporary, bool)
{
    // The temporary's name does not grow with the output's. Shared for
    // deletion, so that the console handler's DeleteFileW works while it is
    // open.
    std::wstring folder = wideText(name.substr(0, lastComponentStart(name, PathRule::windows)));
    std::random_device seed;
    std::mt19937 random(seed());
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::wstring made;
    // Made, marked and recorded under the registry's lock, so that the
    // console's end never finds it unrecorded.
    std::lock_guard<std::mutex> lock(registryLock());
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        made = folder + L".veltrane-" + std::to_wstring(100000 + random() % 900000);
        h = CreateFileW(made.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        if (h == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE)
        return errnoOfSystemError(error);
    if (int status = markForDeletion(h, true)) {
        CloseHandle(h);
        DeleteFileW(made.c_str());
        return status;
    }
    TemporaryRecord* record = recordTemporary(made.c_str(), made.size());
    if (record == nullptr) {
        CloseHandle(h);  // deleted as it closes
        return ENOMEM;
    }
    temporary.handle = reinterpret_cast<Handle>(h);
    temporary.target = name;
    temporary.record = record;
    return 0;
}

// Every temporary here is named (and, until keepTemporary, deleted when its
// handle closes).
std::string temporaryPath(const Temporary& temporary)
{
    if (temporary.record == nullptr)
        return std::string();
    std::lock_guard<std::mutex> lock(registryLock());
    return utf8Text(recordedName(temporary.record));
}

int keepTemporary(Temporary& temporary)
{
    if (temporary.record == nullptr || temporary.handle == noHandle)
        return 0;
    HANDLE h = reinterpret_cast<HANDLE>(temporary.handle);
    temporary.handle = noHandle;
    return markForDeletion(h, false);
}

int placeTemporary(Temporary& temporary, bool replace)
{
    if (temporary.record == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(registryLock());
    // Without replacing, the move never takes the place of a file that
    // appeared meanwhile.
    if (!MoveFileExW(recordedName(temporary.record), wideText(temporary.target).c_str(),
                     replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return errnoOfSystemError(GetLastError());
    forgetTemporary(temporary.record);
    temporary = Temporary{};
    return 0;
}

void removeTemporary(Temporary& temporary)
{
    if (temporary.record == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(registryLock());
        DeleteFileW(recordedName(temporary.record));
        forgetTemporary(temporary.record);
    }
    temporary = Temporary{};
}

void removeTemporariesOnSignals()
{
    SetConsoleCtrlHandler(removeOnConsoleEnd, TRUE);
}

void passOnWriteSignal()
{
    // No signal comes of a failed write: the failure is reported.
}

}  // namespace platform
