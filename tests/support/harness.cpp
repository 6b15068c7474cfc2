// SPDX-License-Identifier: Apache-2.0
// Test harness.
#include "support/harness.h"

#ifdef _WIN32
#include <sys/stat.h>
#include <windows.h>

#include <random>
#include <system_error>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

// Gives tests temporary directories, file access and runs of commands, with one half for Windows
// and one for POSIX behind the same functions, followed by code common to both. A run goes from
// the argument list through commandWords, which may put an emulator in front, to spawnCommand,
// which starts the process, waits within a deadline and reads the captured streams back into a
// RunResult. BackgroundCommand uses the same start and wait steps but keeps the process between
// calls. Each child gets a process group, or a job where one can be had, so that a missed deadline
// can end what it started too.
extern char** environ;
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/windows_text.h"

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
    // The separator goes in only between arguments, so the first word starts the line without a
    // blank.
    if (!line.empty())
        line += L' ';
    // Backslashes are literal to the parser unless a quote follows them, so a word without blanks
    // or quotes goes in as it is. An empty word must take the quoted path, or it would vanish from
    // the argument list.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    // Counts the backslashes not yet written, because how many to write depends on the character
    // after them.
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more escapes the quote: a\"b has a run of 1,
        // so 2 * 1 + 1 = 3 backslashes precede the quote. Before another character the run is
        // written unchanged.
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

// Creates or empties the file and returns a handle the caller must close. A child gets the handle
// only because it is marked inheritable here and CreateProcessW is told to pass such handles on.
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
    // Drops a carriage return only where a line feed follows at once: "a\r\nb" becomes "a\nb",
    // while a lone \r, or one at the very end, stays.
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
    // With too small a buffer the call returns the size it needs instead of a length, so a value
    // above MAX_PATH is a failure as well as 0.
    if (n == 0 || n > MAX_PATH)
        throw std::runtime_error("GetTempPathW failed");
    std::wstring dir(base, n);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = dir + L"veltrane-test-" + std::to_wstring(random() % 1000000000u);
        // Creation fails if the name is taken, so success means that the directory is new and
        // belongs to this object alone. The temporary path ends in a backslash, which is why the
        // name is appended directly.
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = utf8Text(name.c_str());
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(nativePath(path_), ignored);
}

void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    // Binary mode keeps \n from being written as \r\n. A failed open leaves the stream in a failed
    // state, so the one check after the write covers that too.
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFileText(const std::string& path, const std::string& text)
{
    writeFileBytes(path, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened gives empty bytes, not an exception, so the result alone does not
// tell a missing file from an empty one.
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

// Throws if the directory exists already or its parent does not; parents are not created.
void makeDirectory(const std::string& path)
{
    if (!CreateDirectoryW(wideText(path).c_str(), nullptr))
        throw std::runtime_error("cannot make the directory " + path);
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    // With the error code a directory that cannot be opened gives an empty list. Sorting makes the
    // result independent of the order in which the file system lists entries.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(nativePath(path), error))
        names.push_back(utf8Text(entry.path().filename().c_str()));
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// A started process in a job object of its own, so that the whole tree it
// starts can be ended at once.
struct StartedProcess {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
};

// Starts the command words in dir with the given standard handles.
StartedProcess startInJob(const std::string& dir, const std::vector<std::string>& words, HANDLE out, HANDLE err)
{
    // The program's path as this process sees it, before the child's own
    // working directory applies.
    const std::string& program = words.front();
    std::wstring given = wideText(program);
    // Room for the longest wide path the system takes; the string is cut to the real length once
    // the call has succeeded.
    std::wstring full(32768, L'\0');
    DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A result as large as the buffer or larger is the size needed, not a length, so it counts as
    // failure like 0.
    if (n == 0 || n >= full.size())
        throw std::runtime_error("cannot resolve " + program);
    full.resize(n);

    std::wstring line;
    appendArgument(line, full);
    for (std::size_t i = 1; i < words.size(); ++i)
        appendArgument(line, wideText(words[i]));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below are ignored. Standard input stays that of the test
    // process.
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
        // The command line must be a writable buffer, since CreateProcessW may change it. The
        // process starts suspended so that it joins the job before it can start children of its
        // own, which would otherwise be outside the job.
        started = CreateProcessW(full.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                 workDir.empty() ? nullptr : workDir.c_str(), &startup, &process);
        if (!started) {
            // Read at once, before another system call can replace it. A missing program or
            // directory will not appear by waiting, so those errors end the loop; others are tried
            // again after 200 ms, up to five starts in all.
            failure = GetLastError();
            if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND || failure == ERROR_DIRECTORY)
                break;
            Sleep(200);
        }
    }
    if (!started)
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(failure) + ")");
    // The job ends every process in it when its last handle closes; where
    // the job cannot be had, the deadline ends the process alone.
    StartedProcess result;
    // The process handle now belongs to the result, and the caller gives it up through
    // closeProcess.
    result.process = process.hProcess;
    result.job = CreateJobObjectW(nullptr, nullptr);
    if (result.job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(result.job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
            !AssignProcessToJobObject(result.job, process.hProcess)) {
            // A job without the limit or without the process in it is of no use, so it is dropped;
            // a null job tells endProcess to rely on the process handle alone.
            CloseHandle(result.job);
            result.job = nullptr;
        }
    }
    // Only now does the program begin to run, after the attempt to place it in the job.
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return result;
}

// Ends the process and everything in its job.
void endProcess(const StartedProcess& started)
{
    // The job takes the descendants along; the call after it covers a process without a job.
    // Termination is only requested by these calls, hence the wait until the process is really
    // gone.
    if (started.job != nullptr)
        TerminateJobObject(started.job, 1);
    TerminateProcess(started.process, 1);
    WaitForSingleObject(started.process, INFINITE);
}

// Waits for the process to end within the deadline; past it ends it and,
// unless quietDeadline, fails the test with the command line and the time
// it ran. Its exit code, or -1 when it did not exit by itself or ended by
// an exception; timedOut says whether the deadline passed.
int waitWithin(const StartedProcess& started, std::chrono::milliseconds deadline,
               const std::vector<std::string>& words, bool quietDeadline, bool& timedOut)
{
    auto start = std::chrono::steady_clock::now();
    // The cap of 0x7FFFFFFF keeps a very long deadline from wrapping in the DWORD or reaching
    // INFINITE, which would switch the deadline off.
    DWORD limit = static_cast<DWORD>(std::min<long long>(deadline.count(), 0x7FFFFFFF));
    timedOut = WaitForSingleObject(started.process, limit) == WAIT_TIMEOUT;
    if (timedOut) {
        // Measured before the process is ended, so that the message gives the run's time without
        // that of the clean-up.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        endProcess(started);
        if (!quietDeadline) {
            char ran[32];
            std::snprintf(ran, sizeof ran, "%.1f", seconds);
            ADD_FAILURE() << "deadline passed: " << commandText(words) << " still ran after " << ran
                          << " s; it was ended";
        }
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(started.process, &code);
    // An exception code (0xC0000005, ...) is no exit status.
    return code >= 0xC0000000u ? -1 : static_cast<int>(code);
}

// Closing the job's last handle also ends descendants that outlived the main process, through the
// limit set in startInJob. The handles are cleared so that the structure no longer names closed
// ones.
void closeProcess(StartedProcess& started)
{
    if (started.job != nullptr)
        CloseHandle(started.job);
    CloseHandle(started.process);
    started = StartedProcess{};
}

// Runs the command words in dir with standard output on outPath (the
// captured stream when empty) and standard error captured.
RunResult spawnCommand(const std::string& dir, const std::vector<std::string>& words, const std::string& givenOutPath,
                       std::chrono::milliseconds deadline, bool quietDeadline)
{
    // Both streams go to files, so that neither pipe can fill and block.
    TempDir capture;
    // An output path given by the caller is left for the caller to read, and result.out then stays
    // empty.
    bool captureOut = givenOutPath.empty();
    std::wstring outPath = wideText(captureOut ? capture.file("stdout") : givenOutPath);
    std::wstring errPath = wideText(capture.file("stderr"));

    HANDLE out = inheritableFile(outPath);
    HANDLE err = inheritableFile(errPath);
    StartedProcess started;
    try {
        started = startInJob(dir, words, out, err);
    } catch (...) {
        CloseHandle(out);
        CloseHandle(err);
        throw;
    }
    // The child holds its own inherited copies, so the parent's can go before the wait. Left open,
    // they would keep the capture directory from being removed, as the files were opened without
    // delete sharing.
    CloseHandle(out);
    CloseHandle(err);
    RunResult result;
    result.status = waitWithin(started, deadline, words, quietDeadline, result.timedOut);
    closeProcess(started);
    // The files are read before capture goes out of scope, since its destructor deletes them.
    // Standard output is kept byte for byte, as it may be binary data; only standard error has its
    // line ends changed.
    if (captureOut)
        result.out = readFileText(capture.file("stdout"));
    result.err = withLineFeeds(readFileText(capture.file("stderr")));
    return result;
}

}  // namespace

BackgroundCommand::BackgroundCommand(const std::string& dir, const std::vector<std::string>& words,
                                     const std::string& outPath)
    : words_(words)
{
    // An empty path sends standard output to the null device. Standard error goes to the test's
    // own, so messages of a background command show up in the test log.
    HANDLE out = inheritableFile(wideText(outPath.empty() ? "NUL" : outPath));
    StartedProcess started;
    try {
        started = startInJob(dir, words, out, GetStdHandle(STD_ERROR_HANDLE));
    } catch (...) {
        CloseHandle(out);
        throw;
    }
    CloseHandle(out);
    // From here the object owns both handles, until wait or the destructor closes them.
    process_ = started.process;
    job_ = started.job;
}

// A command that was never waited for is ended here with its job, so that it does not outlive the
// test.
BackgroundCommand::~BackgroundCommand()
{
    if (process_ != nullptr) {
        StartedProcess started{static_cast<HANDLE>(process_), static_cast<HANDLE>(job_)};
        endProcess(started);
        closeProcess(started);
    }
}

bool BackgroundCommand::started() const
{
    return process_ != nullptr;
}

// Can collect the status once: afterwards the handles are cleared, started() is false and a
// further call gives -1. A missed deadline fails the test and gives -1 too.
int BackgroundCommand::wait(std::chrono::milliseconds deadline)
{
    if (process_ == nullptr)
        return -1;
    StartedProcess started{static_cast<HANDLE>(process_), static_cast<HANDLE>(job_)};
    bool timedOut = false;
    int status = waitWithin(started, deadline, words_, false, timedOut);
    closeProcess(started);
    process_ = nullptr;
    job_ = nullptr;
    return status;
}

#else

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR counts only if set and not empty. The six X are the part that mkdtemp replaces.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-test-XXXXXX";
    // mkdtemp writes the chosen name back into its argument, so it needs a writable copy with its
    // own terminator.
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
    // lstat does not follow links, so a symbolic link to a directory is unlinked itself and the
    // tree it points to is left alone.
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken permissions away from a directory; without them its entries could
        // be neither listed nor removed. The entries go first because rmdir takes only an empty
        // directory.
        chmod(path.c_str(), 0700);
        for (const std::string& entry : listDir(path))
            removeTree(path + "/" + entry);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Reads until the end of the file or an error and returns what came so far. The descriptor stays
// open and is the caller's to close.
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
    // Because lstat looks at the entry itself, a symbolic link whose target is missing counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

void makeDirectory(const std::string& path)
{
    // The mode is further narrowed by the umask; an existing directory or a missing parent makes
    // the call fail and this function throw.
    if (mkdir(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the directory " + path);
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, as in the Windows half.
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

// The pointers refer to the characters held by words, which must stay alive and unchanged while
// the result is in use. The closing null pointer marks the end of the list for posix_spawn.
std::vector<char*> argumentVector(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the command words in dir (unless empty), in a process group of
// its own, with standard output and standard error on the given files
// (inherited when a path is empty); the child's process id.
pid_t startInGroup(const std::string& dir, const std::vector<std::string>& words, const std::string& outPath,
                   const std::string& errPath)
{
    // The child carries these actions out in the order they are added: the output files are opened
    // before the change of directory, so relative output paths count from the test's directory,
    // not from dir.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group whose number is its own pid; that is what lets
    // kill(-pid) reach the child and the descendants that stay in its group.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv = argumentVector(words);
    pid_t pid = -1;
    // No search of PATH is made, so the first word must be a path, and a relative one is looked up
    // after the change to dir. The child gets the environment as it is now, including a value set
    // by ThreadCount.
    int rc = posix_spawn(&pid, words.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The call returns its error number instead of setting errno, so rc itself is turned into
    // text. Both structures are released before the throw.
    if (rc != 0)
        throw std::runtime_error("cannot start " + commandText(words) + ": " + std::strerror(rc));
    return pid;
}

// Runs the command words in dir with standard output on outPath (the
// captured stream when empty) and standard error captured.
RunResult spawnCommand(const std::string& dir, const std::vector<std::string>& words, const std::string& givenOutPath,
                       std::chrono::milliseconds deadline, bool quietDeadline)
{
    // Both streams go to files, so that neither pipe can fill and block.
    TempDir capture;
    bool captureOut = givenOutPath.empty();
    std::string outPath = captureOut ? capture.file("stdout") : givenOutPath;
    std::string errPath = capture.file("stderr");

    pid_t pid = startInGroup(dir, words, outPath, errPath);
    // Waiting comes before reading, so the files hold all that the child wrote.
    ChildEnding ending = waitForChild(pid, deadline, words, quietDeadline);
    RunResult result;
    result.status = ending.status;
    result.timedOut = ending.timedOut;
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

// A descriptor that becomes readable when the child pid ends, or -1 where
// the system has none (then the wait polls).
int processDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    // On a kernel without this call the result is -1, which leads waitForChild to its polling
    // branch just as the #else does.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

ChildEnding waitForChild(pid_t pid, std::chrono::milliseconds deadline, const std::vector<std::string>& words,
                         bool quietDeadline)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + deadline;
    ChildEnding ending;
    int wstatus = 0;
    int ended = 0;
    // The child's descriptor wakes the wait as it ends; without one the
    // wait looks again after a pause that starts at 100 us and grows by a
    // quarter each time (at most 20 ms), so that a short run is seen to end
    // soon after it does and a long one costs few wake-ups.
    int fd = processDescriptor(pid);
    std::chrono::microseconds pause(100);
    // WNOHANG gives 0 while the child runs. An error other than an interruption, such as a pid
    // that is no child of this process, ends the loop with nothing set in the result.
    while ((ended = waitpid(pid, &wstatus, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
        Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - now);
        if (fd >= 0) {
            pollfd wake{fd, POLLIN, 0};
            // Rounded up to whole milliseconds: 400 us left become (400 + 999) / 1000 = 1 ms.
            // Rounded down they would be 0, and the loop would spin without sleeping until the
            // deadline.
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left + std::chrono::microseconds(999));
            // If polling fails for another reason than a signal, the descriptor is given up and
            // the rest of the wait uses pauses.
            if (poll(&wake, 1, static_cast<int>(ms.count())) < 0 && errno != EINTR) {
                close(fd);
                fd = -1;
            }
        } else {
            // The pause never runs past the deadline. In whole microseconds the steps go 100, 125,
            // 156, 195 and so on.
            std::chrono::microseconds step = std::min(pause, left);
            timespec nap{static_cast<time_t>(step.count() / 1000000), static_cast<long>(step.count() % 1000000) * 1000};
            nanosleep(&nap, nullptr);
            pause = std::min<std::chrono::microseconds>(pause + pause / 4, std::chrono::milliseconds(20));
        }
    }
    if (fd >= 0)
        close(fd);
    if (ended == 0) {
        // Still running: the child has not been reaped, so its process
        // group cannot have been taken by another.
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The first kill takes the whole group; the second reaches the child even if it leads no
        // group of its own. The blocking waitpid then reaps it, so that no zombie is left.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while ((ended = waitpid(pid, &wstatus, 0)) < 0 && errno == EINTR) {
        }
        ending.timedOut = true;
        if (!quietDeadline) {
            char ran[32];
            std::snprintf(ran, sizeof ran, "%.1f", seconds);
            ADD_FAILURE() << "deadline passed: " << commandText(words) << " still ran after " << ran
                          << " s; its process group was killed";
        }
    }
    // The status word is meaningful only if this child was reaped. An exit sets status and an end
    // by a signal sets signal; the other field keeps its default.
    if (ended == pid) {
        if (WIFEXITED(wstatus))
            ending.status = WEXITSTATUS(wstatus);
        else if (WIFSIGNALED(wstatus))
            ending.signal = WTERMSIG(wstatus);
    }
    return ending;
}

BackgroundCommand::BackgroundCommand(const std::string& dir, const std::vector<std::string>& words,
                                     const std::string& outPath)
    : words_(words)
{
    // The empty error path leaves standard error inherited, so the command's messages appear with
    // those of the test.
    pid_ = startInGroup(dir, words, outPath.empty() ? "/dev/null" : outPath, "");
}

BackgroundCommand::~BackgroundCommand()
{
    // Only a command not yet waited for is still held here. Its group is killed and the child
    // reaped, which leaves no zombie behind.
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool BackgroundCommand::started() const
{
    return pid_ > 0;
}

int BackgroundCommand::wait(std::chrono::milliseconds deadline)
{
    if (pid_ <= 0)
        return -1;
    ChildEnding ending = waitForChild(pid_, deadline, words_);
    // The pid is free for reuse once reaped; forgetting it keeps the destructor from killing a
    // group that has since taken the number.
    pid_ = -1;
    return ending.status;
}

#endif

namespace {

// The words of a run of program with args.
std::vector<std::string> commandWords(const std::string& program, const std::vector<std::string>& args)
{
    // Only the two built programs go through targetCommand, since they may need the emulator;
    // other tools run directly. The comparison is by exact text, so another spelling of the same
    // path counts as another program.
    bool built = program == VELTRANE_BINARY || program == WFMGEN_BINARY;
    std::vector<std::string> words = built ? targetCommand(program) : std::vector<std::string>{program};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace

double testTimeScale()
{
    // Worked out at the first call and kept, so a later change of the variable has no effect in
    // this process.
    static const double scale = [] {
        double value = VELTRANE_TEST_TIME_SCALE;
        if (const char* given = std::getenv("VELTRANE_TEST_TIME_SCALE")) {
            char* end = nullptr;
            double parsed = std::strtod(given, &end);
            // The whole value must be a number above zero: "2.5" is taken, while "2x", "0" and an
            // empty value leave the built-in scale in force.
            if (end != given && *end == '\0' && parsed > 0)
                value = parsed;
        }
        return value;
    }();
    return scale;
}

std::chrono::milliseconds defaultDeadline()
{
    // One minute times the scale: a scale of 2.5 gives 150000 ms.
    return std::chrono::milliseconds(static_cast<long long>(60000 * testTimeScale()));
}

ThreadCount::ThreadCount(const char* count)
{
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // keeps an unset variable apart from one set to nothing, so that the destructor can restore
    // either.
    if (const char* old = std::getenv("VELTRANE_THREADS")) {
        had_ = true;
        old_ = old;
    }
    // This changes the environment of the whole process, and commands started while the object
    // lives inherit it. Nested objects must end in reverse order for the first value to come back.
    setenv("VELTRANE_THREADS", count, 1);
}

ThreadCount::~ThreadCount()
{
    if (had_)
        setenv("VELTRANE_THREADS", old_.c_str(), 1);
    else
        unsetenv("VELTRANE_THREADS");
}

// With an emulator configured it becomes the first word and the program its first argument, so it
// is the emulator that is started.
std::vector<std::string> targetCommand(const std::string& program)
{
#ifdef VELTRANE_TEST_EMULATOR
    std::vector<std::string> words = {VELTRANE_TEST_EMULATOR};
#else
    std::vector<std::string> words;
#endif
    words.push_back(program);
    return words;
}

std::string targetCommandText(const std::string& program)
{
    return commandText(targetCommand(program));
}

// Joins the words as a POSIX shell would read them back. Each is put in single quotes, so an empty
// word stays visible as ''.
std::string commandText(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty())
            text += ' ';
        text += '\'';
        for (char c : w) {
            // A single quote cannot stand inside single quotes, so the quoting is closed, an
            // escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
            if (c == '\'')
                text += "'\\''";
            else
                text += c;
        }
        text += '\'';
    }
    return text;
}

RunResult runCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args)
{
    return spawnCommand(dir, commandWords(program, args), "", defaultDeadline(), false);
}

// Takes the words as they are, without the emulator: a caller that runs a built program here has
// to begin with targetCommand.
RunResult runCommandWithin(const std::string& dir, const std::vector<std::string>& words,
                           std::chrono::milliseconds deadline, bool quietDeadline)
{
    return spawnCommand(dir, words, "", deadline, quietDeadline);
}

RunResult runProgram(const std::string& dir, const std::vector<std::string>& args)
{
    return runCommand(dir, VELTRANE_BINARY, args);
}

RunResult runProgramWithOutput(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& outPath)
{
    // With a path given, the output is in that file and the result's out stays empty; an empty
    // path would capture it instead.
    return spawnCommand(dir, commandWords(VELTRANE_BINARY, args), outPath, defaultDeadline(), false);
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string asText(const Bytes& bytes)
{
    std::ostringstream text;
    for (unsigned char b : bytes) {
        // Printable ASCII stays as it is. The backslash is escaped too, so that each escape stands
        // for one byte: a line feed reads \x0A and a backslash \x5C.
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

// Works on its own copy, so the caller's list keeps its order; duplicates stay.
std::vector<std::string> sortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

void expectRun(const RunResult& run, const Outcome& expected)
{
    // These checks do not stop the test, so one run reports a wrong status together with wrong
    // texts. timedOut is not compared here.
    EXPECT_EQ(expected.status, run.status);
    EXPECT_EQ(expected.out, run.out);
    EXPECT_EQ(expected.err, run.err);
}

Bytes sineWfmFile(std::uint32_t points)
{
    WfmSpec spec;
    // The header and the samples are made from the same point count and have to agree on it.
    spec.header = exampleHeader(points);
    return buildWfm(spec, sineSamples(points, false));
}

Bytes recordOfCodes(const std::vector<int>& codes, double voltsPerCode, double secondsPerPoint)
{
    WfmSpec spec;
    spec.header = exampleHeader(static_cast<std::uint32_t>(codes.size()));
    // Scales the gain in step with the volts wanted per code: 0.01 gives 25 * 256 * 0.01 = 64.
    // Offsets and positions are zeroed so that those of the example header do not shift the
    // values.
    spec.header.vertGain = 25.0 * 256.0 * voltsPerCode;
    spec.header.vertOffset = 0;
    spec.header.vertPosDiv = 0;
    spec.header.horzScalePerPoint = secondsPerPoint;
    spec.header.horzOffset = 0;
    spec.header.trigPos = 0;
    std::vector<std::uint16_t> words;
    // Codes are signed 16-bit values stored as their bit pattern: -1 becomes 0xFFFF. Values
    // outside -32768 to 32767 do not keep their number.
    for (int c : codes)
        words.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(c)));
    return buildWfm(spec, words);
}

std::map<std::string, Bytes> treeOf(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, Bytes> tree;
    // Throws if root cannot be opened, so a missing directory is not mistaken for an empty tree.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::u8path(root))) {
        std::string relative = entry.path().lexically_relative(fs::u8path(root)).generic_u8string();
        // Indexing alone creates the entry. Directories get a closing slash and empty bytes, which
        // makes empty directories count in a comparison and keeps them apart from empty files.
        if (entry.is_directory())
            tree[relative + "/"];
        else
            tree[relative] = readFileBytes(entry.path().u8string());
    }
    return tree;
}

unsigned fileMode(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so the mode is that of the target. A result of 0 means that the
    // call failed or that no permission bit is set.
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits:
    // 0100644 becomes 0644.
    return st.st_mode & 07777;
}

bool unnamedFilesIn(const std::string& dir)
{
#ifdef O_TMPFILE
    // Tries it on the directory itself, because support depends on the file system as well as on
    // the kernel. The file has no name and vanishes at close, so the test leaves nothing behind.
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0)
        return false;
    close(fd);
    // Giving such a file a name later commonly goes through its entry in /proc/self/fd, so a
    // system without that directory is reported as lacking support.
    return access("/proc/self/fd", X_OK) == 0;
#else
    (void)dir;
    return false;
#endif
}
