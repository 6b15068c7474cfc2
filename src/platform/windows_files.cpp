// SPDX-License-Identifier: Apache-2.0
// Windows: identities, opens and the standard streams' handles. A file is
// known by the serial number of its volume and its file index
// (GetFileInformationByHandle); a name is opened to ask, which follows
// symbolic links as the open of a conversion does.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/windows_text.h"
#include "platform/platform.h"

namespace platform {

namespace {

HANDLE handleOf(Handle h)
{
    return reinterpret_cast<HANDLE>(h);
}

bool identityOfHandle(HANDLE h, FileId& id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

// Puts a stream of the C library's mode on fd, which it then owns; fd is
// closed when that fails. Returns 0 or the error number.
int streamOnDescriptor(int fd, const char* mode, Stream& out)
{
    errno = 0;
    std::FILE* f = _fdopen(fd, mode);
    if (f == nullptr) {
        int error = errno != 0 ? errno : EIO;
        _close(fd);
        return error;
    }
    out.reset(f);
    return 0;
}

}  // namespace

Stream openStream(const std::string& name, const char* mode)
{
    // File names are UTF-8, whatever the system's code page.
    return Stream(_wfopen(wideText(name).c_str(), wideText(mode).c_str()));
}

int openForReading(const std::string& name, Stream& in, bool& seekable)
{
    errno = 0;
    in.reset(_wfopen(wideText(name).c_str(), L"rb"));
    if (!in)
        return errno != 0 ? errno : EIO;
    seekable = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in.get())))) == FILE_TYPE_DISK;
    return 0;
}

bool readableOnce(const std::string&)
{
    return false;
}

int readStreamStart(std::FILE* in, unsigned char* bytes, std::size_t most, std::size_t& got, std::uint64_t& size)
{
    // Nothing was read through the stream: its descriptor is sought back
    // to where it was.
    got = 0;
    size = 0;
    const int fd = _fileno(in);
    struct _stat64 st;
    if (_fstat64(fd, &st) == 0)
        size = static_cast<std::uint64_t>(st.st_size);
    const __int64 at = _lseeki64(fd, 0, SEEK_CUR);
    if (at < 0 || _lseeki64(fd, 0, SEEK_SET) < 0)
        return errno != 0 ? errno : EIO;
    int error = 0;
    while (got < most) {
        errno = 0;
        int n = _read(fd, bytes + got, static_cast<unsigned>(most - got));
        if (n < 0) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    _lseeki64(fd, at, SEEK_SET);
    return error;
}

int readDescriptor(int fd, unsigned char* bytes, std::size_t most, std::size_t& got)
{
    got = 0;
    errno = 0;
    const unsigned ask = most > (1u << 30) ? (1u << 30) : static_cast<unsigned>(most);
    int n = _read(fd, bytes, ask);
    if (n < 0)
        return errno != 0 ? errno : EIO;
    got = static_cast<std::size_t>(n);
    return 0;
}

namespace {

// The system's temporary folder, with its final separator; empty where
// there is none. Read once, on whichever thread asks first.
const std::wstring& temporaryFolder()
{
    static const std::wstring folder = [] {
        wchar_t text[MAX_PATH + 1];
        DWORD length = GetTempPathW(MAX_PATH + 1, text);
        return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(text, length);
    }();
    return folder;
}

}  // namespace

void readTemporaryFolder()
{
    temporaryFolder();
}

int makeScratchFile(Stream& file)
{
    // Deleted when its handle closes, however the program ends.
    const std::wstring& folder = temporaryFolder();
    if (folder.empty())
        return ENOENT;
    std::random_device seed;
    std::mt19937 random(seed());
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        std::wstring name = folder + L"veltrane-stdin-" + std::to_wstring(random()) + L".tmp";
        h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                break;
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        return errnoOfSystemError(error);
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        CloseHandle(h);
        return EIO;
    }
    return streamOnDescriptor(fd, "w+b", file);
}

bool identityOfPath(const std::string& path, FileId& id)
{
    HANDLE h = CreateFileW(wideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool known = identityOfHandle(h, id);
    CloseHandle(h);
    return known;
}

bool identityOfStream(std::FILE* f, FileId& id)
{
    return f != nullptr && identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), id);
}

int factsOfStream(std::FILE* f, FileFacts& facts)
{
    return factsOfHandle(static_cast<Handle>(_get_osfhandle(_fileno(f))), facts);
}

FileFacts factsOfPath(const std::string& path)
{
    FileFacts facts;
    DWORD attributes = GetFileAttributesW(wideText(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::regular;
    return facts;
}

bool nameTaken(const std::string& path)
{
    return GetFileAttributesW(wideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool nameMissing(const std::string&)
{
    return false;
}

int factsOfHandle(Handle h, FileFacts& facts)
{
    facts = FileFacts{};
    facts.identified = identityOfHandle(handleOf(h), facts.id);
    facts.kind = GetFileType(handleOf(h)) == FILE_TYPE_DISK ? FileKind::regular : FileKind::other;
    LARGE_INTEGER size;
    // Unknown size: taken as not empty, so that the file is emptied.
    facts.size = GetFileSizeEx(handleOf(h), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 1;
    return 0;
}

int openForWriting(const std::string& name, OpenRule rule, Handle& h)
{
    // OPEN_ALWAYS, not CREATE_ALWAYS: nothing is emptied by the open.
    DWORD disposition = rule == OpenRule::createOrOpen ? OPEN_ALWAYS
                        : rule == OpenRule::createNew  ? CREATE_NEW
                                                       : OPEN_EXISTING;
    std::wstring wideName = wideText(name);
    HANDLE opened = CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return EEXIST;
        // A folder cannot be opened for writing: said as elsewhere.
        DWORD attributes = GetFileAttributesW(wideName.c_str());
        if (rule != OpenRule::existingOnly && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return EISDIR;
        return errnoOfSystemError(error);
    }
    h = reinterpret_cast<Handle>(opened);
    return 0;
}

int truncateHandle(Handle h)
{
    return SetEndOfFile(handleOf(h)) ? 0 : errnoOfSystemError(GetLastError());
}

void closeHandle(Handle h)
{
    CloseHandle(handleOf(h));
}

int streamOnHandle(Handle h, Stream& out)
{
    int fd = _open_osfhandle(h, _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(handleOf(h));
        return EIO;
    }
    return streamOnDescriptor(fd, "wb", out);
}

int standardStreamWriting(const FileFacts& facts)
{
    // Standard input is opened for reading only, and a console or a pipe
    // has no identity to compare.
    if (facts.kind != FileKind::regular || !facts.identified)
        return -1;
    const struct {
        int fd;
        DWORD handle;
    } streams[] = {{1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
    for (const auto& stream : streams) {
        HANDLE standard = GetStdHandle(stream.handle);
        FileId id;
        if (standard != nullptr && standard != INVALID_HANDLE_VALUE && GetFileType(standard) == FILE_TYPE_DISK &&
            identityOfHandle(standard, id) && id == facts.id)
            return stream.fd;
    }
    return -1;
}

int standardStreamNamed(const std::string&)
{
    return -1;
}

bool identityOfStandardStream(int fd, FileId& id)
{
    return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id);
}

FileFacts factsOfStandardStream(int fd)
{
    FileFacts facts;
    Handle h = static_cast<Handle>(_get_osfhandle(fd));
    if (h == noHandle || factsOfHandle(h, facts) != 0)
        return FileFacts{};
    return facts;
}

int copyStandardStream(int fd, Stream& out)
{
    errno = 0;
    int copy = _dup(fd);
    if (copy < 0)
        return errno != 0 ? errno : EIO;
    _setmode(copy, _O_BINARY);  // the copy's mode only: no CR is put before each LF
    return streamOnDescriptor(copy, "wb", out);
}

void takeClosedStandardDescriptors()
{
}

std::string errorText(int error)
{
    char buffer[256];
    if (strerror_s(buffer, sizeof buffer, error) != 0)
        return "Unknown error";
    return buffer;
}

}  // namespace platform
