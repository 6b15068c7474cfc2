// SPDX-License-Identifier: Apache-2.0
// Test harness.
#include "support/harness.h"

#ifdef _WIN32
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <random>
#include <system_error>
#else
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/settings.h"
#include "driver/windows_text.h"

void resetAllState()
{
    resetSettings();
    resetFileState();
}

#ifdef _WIN32

// Windows: paths and arguments are UTF-8 in the tests, UTF-16 for the
// system; file access goes through std::filesystem paths made from UTF-8.
namespace {

std::filesystem::path nativePath(const std::string& path)
{
    return std::filesystem::path(wideText(path));
}

// One argument of a command line, quoted so that the C runtime's parser of
// the started program gives it back unchanged.
void appendArgument(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(2 * backslashes + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE inheritableFile(const std::wstring& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + utf8Text(path.c_str()));
    return h;
}

// The console's line ends as the tests compare them.
std::string withLineFeeds(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

}  // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH)
        throw std::runtime_error("GetTempPathW failed");
    std::wstring dir(base, n);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = dir + L"veltrane-test-" + std::to_wstring(random() % 1000000000u);
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = utf8Text(name.c_str());
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(nativePath(path_), ignored);
}

void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFileText(const std::string& path, const std::string& text)
{
    writeFileBytes(path, Bytes(text.begin(), text.end()));
}

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(nativePath(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path)
{
    Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path)
{
    return GetFileAttributesW(wideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void makeDirectory(const std::string& path)
{
    if (!CreateDirectoryW(wideText(path).c_str(), nullptr))
        throw std::runtime_error("cannot make the directory " + path);
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(nativePath(path), error))
        names.push_back(utf8Text(entry.path().filename().c_str()));
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Runs program in dir with standard output on outPath (the captured stream
// when empty) and standard error captured.
RunResult spawnCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                       const std::string& givenOutPath)
{
    // Both streams go to files, so that neither pipe can fill and block.
    TempDir capture;
    bool captureOut = givenOutPath.empty();
    std::wstring outPath = wideText(captureOut ? capture.file("stdout") : givenOutPath);
    std::wstring errPath = wideText(capture.file("stderr"));

    // The program's path as this process sees it, before the child's own
    // working directory applies.
    std::wstring given = wideText(program);
    std::wstring full(32768, L'\0');
    DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size())
        throw std::runtime_error("cannot resolve " + program);
    full.resize(n);

    std::wstring line;
    appendArgument(line, full);
    for (const std::string& a : args)
        appendArgument(line, wideText(a));

    HANDLE out = inheritableFile(outPath);
    HANDLE err = inheritableFile(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring workDir = wideText(dir);
    // Under a heavily loaded wine a start now and then times out: try again.
    BOOL started = FALSE;
    DWORD failure = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        started = CreateProcessW(full.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir.c_str(),
                                 &startup, &process);
        if (!started) {
            failure = GetLastError();
            if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND || failure == ERROR_DIRECTORY)
                break;
            Sleep(200);
        }
    }
    CloseHandle(out);
    CloseHandle(err);
    if (!started)
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(failure) + ")");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    RunResult result;
    // An exception code (0xC0000005, ...) is no exit status.
    result.status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
    if (captureOut)
        result.out = readFileText(capture.file("stdout"));
    result.err = withLineFeeds(readFileText(capture.file("stderr")));
    return result;
}

}  // namespace

#else

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

namespace {

void removeTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string& entry : listDir(path))
            removeTree(path + "/" + entry);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string readFd(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

TempDir::~TempDir()
{
    removeTree(path_);
}

void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFileText(const std::string& path, const std::string& text)
{
    writeFileBytes(path, Bytes(text.begin(), text.end()));
}

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path)
{
    Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void makeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the directory " + path);
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Runs program in dir with standard output on outPath (the captured stream
// when empty) and standard error captured.
RunResult spawnCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                       const std::string& givenOutPath)
{
    // Both streams go to files, so that neither pipe can fill and block.
    TempDir capture;
    bool captureOut = givenOutPath.empty();
    std::string outPath = captureOut ? capture.file("stdout") : givenOutPath;
    std::string errPath = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    if (captureOut) {
        int fd = open(outPath.c_str(), O_RDONLY);
        result.out = readFd(fd);
        close(fd);
    }
    int fd = open(errPath.c_str(), O_RDONLY);
    result.err = readFd(fd);
    close(fd);
    return result;
}

}  // namespace

#endif

RunResult runCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args)
{
    return spawnCommand(dir, program, args, "");
}

RunResult runProgram(const std::string& dir, const std::vector<std::string>& args)
{
    return runCommand(dir, VELTRANE_BINARY, args);
}

RunResult runProgramWithOutput(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& outPath)
{
    return spawnCommand(dir, VELTRANE_BINARY, args, outPath);
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string asText(const Bytes& bytes)
{
    std::ostringstream text;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\')
            text << static_cast<char>(b);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            text << hex;
        }
    }
    return text.str();
}

std::vector<std::string> sortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

unsigned fileMode(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}
