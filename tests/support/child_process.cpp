// SPDX-License-Identifier: Apache-2.0
// Child runs with limits and signals.
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

// Starts the program under test as a child with chosen limits, signals, descriptors and
// environment, and collects its exit and output. The constructor prepares everything, forks and
// executes; wait() takes the child's ending and then reads the two capture files it wrote. pid_
// ties the steps together: it is above 0 while a child is still to be waited for, and wait() sets
// it to -1, so that later signals and the destructor leave that number alone.
extern char** environ;

namespace {

// The test's environment with the setup's entries added or replacing those
// of the same name.
std::vector<char*> childEnvironment(const std::vector<std::string>& added)
{
    std::vector<char*> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& a : added) {
            // The length takes in the '=', so "TZ=UTC" compares 3 characters and replaces "TZ=..."
            // but not "TZDIR=...". Added entries must have the form NAME=value.
            std::size_t name = a.find('=') + 1;
            replaced = replaced || std::strncmp(*e, a.c_str(), name) == 0;
        }
        if (!replaced)
            entries.push_back(*e);
    }
    // These pointers reach into the caller's strings, which must outlive the exec.
    for (const std::string& a : added)
        entries.push_back(const_cast<char*>(a.c_str()));
    entries.push_back(nullptr);
    return entries;
}

}  // namespace

StartedProgram::StartedProgram(const std::string& dir, const std::vector<std::string>& args,
                               const ChildSetup& setup)
{
    // Everything the child needs is made before the fork: between fork and
    // exec it only makes system calls.
    words_ = targetCommand(VELTRANE_BINARY);
    words_.insert(words_.end(), args.begin(), args.end());
    std::string outPath = capture_.file("stdout");
    std::string errPath = capture_.file("stderr");
    std::vector<char*> argv;
    for (const std::string& w : words_)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp = childEnvironment(setup.environment);
    int unread[2] = {-1, -1};
    if (setup.outputToClosedPipe) {
        if (pipe(unread) != 0)
            throw std::runtime_error("cannot make a pipe");
        // The program must not inherit a reading end, or its writes would not fail; the copy that
        // dup2 puts on descriptor 1 stays open across exec.
        fcntl(unread[0], F_SETFD, FD_CLOEXEC);
        fcntl(unread[1], F_SETFD, FD_CLOEXEC);
    }

    pid_ = fork();
    if (pid_ < 0) {
        // A constructor that throws gets no destructor call, so the pipe is closed here.
        if (setup.outputToClosedPipe) {
            close(unread[0]);
            close(unread[1]);
        }
        throw std::runtime_error("cannot fork");
    }
    if (pid_ == 0) {
        // A process group of its own, so that the deadline can end it with
        // everything it starts.
        setpgid(0, 0);
        int out = setup.outputToClosedPipe ? unread[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // From here on a failed step shows only as exit status 127, not as an exception in the
        // test.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        close(out);
        close(err);
        if (setup.outputToClosedPipe)
            close(unread[0]);
        // Done after the dup2 calls, so that 0, 1 or 2 can be listed too.
        for (int fd : setup.closedDescriptors)
            close(fd);
        struct rlimit noCore {};
        setrlimit(RLIMIT_CORE, &noCore);
        if (setup.umask >= 0)
            umask(static_cast<mode_t>(setup.umask));
        // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
        // program.
        if (setup.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // kept across exec
            struct rlimit limit;
            limit.rlim_cur = static_cast<rlim_t>(setup.fileSizeLimit);
            limit.rlim_max = static_cast<rlim_t>(setup.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        // The limit is one above the highest descriptor allowed: 4 leaves room for just descriptor
        // 3 beside the standard three.
        if (setup.descriptorLimit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = static_cast<rlim_t>(setup.descriptorLimit);
            limit.rlim_max = static_cast<rlim_t>(setup.descriptorLimit);
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(127);
        }
        sigset_t unblocked;
        sigemptyset(&unblocked);
        // Blocked and ignored signals pass through exec, so both are undone here. A signal in both
        // lists ends up ignored.
        for (int number : setup.defaultSignals) {
            ::signal(number, SIG_DFL);
            sigaddset(&unblocked, number);
        }
        sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
        for (int number : setup.ignoredSignals)
            ::signal(number, SIG_IGN);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (setup.outputToClosedPipe) {
        close(unread[0]);
        close(unread[1]);
    }
    // Set from both sides, so that the group exists before either goes on.
    setpgid(pid_, pid_);
}

StartedProgram::~StartedProgram()
{
    if (pid_ > 0) {
        // The second kill reaches the child even if its group was never made; waitpid then leaves
        // no zombie.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void StartedProgram::signal(int number)
{
    if (pid_ > 0)
        kill(pid_, number);
}

StartedProgram::Ending StartedProgram::wait(std::chrono::milliseconds deadline, bool quietDeadline)
{
    Ending ending;
    if (pid_ > 0) {
        ChildEnding child = waitForChild(pid_, deadline, words_, quietDeadline);
        ending.status = child.status;
        ending.signal = child.signal;
        ending.timedOut = child.timedOut;
    }
    pid_ = -1;
    ending.out = readFileText(capture_.file("stdout"));
    ending.err = readFileText(capture_.file("stderr"));
    return ending;
}

RunResult runProgramWith(const std::string& dir, const std::vector<std::string>& args, const ChildSetup& setup)
{
    StartedProgram run(dir, args, setup);
    StartedProgram::Ending ending = run.wait();
    // The signal and the timeout are not passed on; a test that needs them uses StartedProgram
    // directly.
    RunResult result;
    result.status = ending.status;
    result.out = ending.out;
    result.err = ending.err;
    return result;
}
