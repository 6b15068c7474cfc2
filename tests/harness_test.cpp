// SPDX-License-Identifier: Apache-2.0
// The test harness itself: a program that runs past its deadline is killed
// with everything it started, and the test that started it fails with the
// command line; the words that start a program through a shell come back
// unchanged.
#include <gtest/gtest-spi.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/harness.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "support/child_process.h"
#endif

namespace {

using std::chrono::milliseconds;

// A program that runs until it is ended.
std::vector<std::string> endlessProgram()
{
#ifdef _WIN32
    return {"C:\\windows\\system32\\cmd.exe", "/c", "for /l %i in (0,0,1) do @rem"};
#else
    return {"/bin/sleep", "600"};
#endif
}

TEST(Deadline, ARunPastItIsKilledAndTheTestFails)
{
    TempDir dir;
    RunResult run;
    EXPECT_NONFATAL_FAILURE(run = runCommandWithin(dir.path(), endlessProgram(), milliseconds(300)),
                            "deadline passed: " + commandText(endlessProgram()) + " still ran after ");
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(-1, run.status);
}

TEST(Deadline, ARunWithinItKeepsItsResult)
{
    TempDir dir;
    RunResult run = runCommandWithin(dir.path(), targetCommand(VELTRANE_BINARY), defaultDeadline(), true);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos, run.err.find("veltrane")) << run.err;
}

TEST(Deadline, ABackgroundCommandPastItIsKilled)
{
    TempDir dir;
    BackgroundCommand reader(dir.path(), endlessProgram());
    ASSERT_TRUE(reader.started());
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = reader.wait(milliseconds(300)), "deadline passed");
    EXPECT_EQ(-1, status);
}

TEST(Deadline, ScaledFromAMinute)
{
    EXPECT_GE(testTimeScale(), 1.0);
    EXPECT_EQ(milliseconds(static_cast<long long>(60000 * testTimeScale())), defaultDeadline());
}

#ifndef _WIN32

// Whether the process has ended (gone, or a zombie that nobody reaps).
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields))
        return kill(pid, 0) != 0 && errno == ESRCH;
    std::size_t close = fields.rfind(')');
    return close != std::string::npos && close + 2 < fields.size() &&
           (fields[close + 2] == 'Z' || fields[close + 2] == 'X');
}

// Waits up to the deadline of a run for the process to end: on its
// descriptor, which becomes readable as it ends, or where the system has
// none by looking again every 10 ms.
bool endsSoon(pid_t pid)
{
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno == ESRCH)
        return true;  // gone already
    if (fd >= 0) {
        pollfd wake{fd, POLLIN, 0};
        int ready;
        while ((ready = poll(&wake, 1, static_cast<int>(defaultDeadline().count()))) < 0 && errno == EINTR) {
        }
        close(fd);
        return ready > 0;
    }
#endif
    const auto end = std::chrono::steady_clock::now() + defaultDeadline();
    while (!ended(pid)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// What the named pipe at path gives until its writer closes it, read
// within the deadline of a run; the pipe is opened before the writer
// starts, so that neither waits for the other.
class PipeReader {
public:
    explicit PipeReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~PipeReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    std::string readAll()
    {
        const auto end = std::chrono::steady_clock::now() + defaultDeadline();
        std::string text;
        while (fd_ >= 0) {
            auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR))
                break;
            char buffer[64];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int fd_;
};

TEST(Deadline, KillsTheWholeProcessGroup)
{
    // The shell starts a program in the background, says its number and
    // waits for it: past the deadline, which runs from then on, both are
    // killed, not the shell alone.
    TempDir dir;
    ASSERT_EQ(0, mkfifo(dir.file("pid").c_str(), 0600));
    PipeReader said(dir.file("pid"));
    const std::vector<std::string> words = {"/bin/sh", "-c", "/bin/sleep 600 & echo $! > pid; wait"};
    BackgroundCommand shell(dir.path(), words);
    ASSERT_TRUE(shell.started());
    std::string text = said.readAll();
    ASSERT_FALSE(text.empty());
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = shell.wait(milliseconds(300)), "deadline passed");
    EXPECT_EQ(-1, status);
    pid_t background = static_cast<pid_t>(std::stol(text));
    EXPECT_TRUE(endsSoon(background));
}

TEST(Deadline, AStartedProgramPastItIsKilled)
{
    // The program waits to open a named pipe that nothing writes.
    TempDir dir;
    ASSERT_EQ(0, mkfifo(dir.file("in.wfm").c_str(), 0600));
    StartedProgram run(dir.path(), {"-l", "in.wfm"});
    StartedProgram::Ending ending;
    EXPECT_NONFATAL_FAILURE(ending = run.wait(milliseconds(300)), "'-l' 'in.wfm' still ran after ");
    EXPECT_TRUE(ending.timedOut);
    EXPECT_EQ(SIGKILL, ending.signal);
    EXPECT_EQ(-1, ending.status);
}

TEST(TargetCommand, ItsShellTextGivesBackEveryWord)
{
    const std::vector<std::string> words = {"plain", "two words", "it's", "$HOME", "\"quoted\"", "back\\slash", ""};
    TempDir dir;
    RunResult run = runCommand(dir.path(), "/bin/sh", {"-c", "printf '<%s>\\n' " + commandText(words)});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("<plain>\n<two words>\n<it's>\n<$HOME>\n<\"quoted\">\n<back\\slash>\n<>\n", run.out);
}

TEST(TargetCommand, StartsTheBuiltProgramThroughAShell)
{
    // The words start the program where it cannot start by itself (a build
    // for another processor), with or without a shell.
    TempDir dir;
    RunResult direct = runCommandWithin(dir.path(), targetCommand(VELTRANE_BINARY), defaultDeadline());
    RunResult shell = runCommand(dir.path(), "/bin/sh", {"-c", "exec " + targetCommandText(VELTRANE_BINARY)});
    EXPECT_EQ(0, direct.status);
    EXPECT_EQ(direct.status, shell.status);
    EXPECT_EQ(direct.err, shell.err);
    EXPECT_FALSE(direct.err.empty());
}

#endif

}  // namespace
