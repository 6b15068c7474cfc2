// SPDX-License-Identifier: Apache-2.0
// `veltrane convert` where POSIX systems are needed: symbolic links and a
// named pipe in a walked folder, a folder that cannot be made, standard input
// (and its copy, read on through a signal, left nowhere by one), a batch
// signalled mid-run, and the progress line on a terminal (a pseudo-terminal,
// read against a deadline).
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/file_conversion.h"
#include "support/child_process.h"
#include "support/harness.h"

namespace {

// Makes the expected text by a second route: the program's -l run writes in.csv without a heading,
// and the heading that convert puts first is added here. The run has a folder of its own, so it
// leaves nothing in the folder a test lists afterwards. The status check is non-fatal because a
// gtest ASSERT cannot stand in a function that returns a value.
Bytes csvOf(const Bytes& input)
{
    TempDir dir;
    writeFileBytes(dir.file("in.wfm"), input);
    EXPECT_EQ(0, runProgram(dir.path(), {"-l", "in.wfm"}).status);
    Bytes bytes = textBytes("Time (s),Ch1 (Volts)\r\n");
    Bytes lines = readFileBytes(dir.file("in.csv"));
    bytes.insert(bytes.end(), lines.begin(), lines.end());
    return bytes;
}

// A walk takes regular files and links to them; a link to a folder, a
// link that reaches nothing and a named pipe (whose opening would wait for
// a writer for ever) are passed over without a word.
TEST(ConvertLinks, AWalkTakesRegularFilesAndLinksToThemAndPassesOverTheRest)
{
    TempDir dir;
    const Bytes input = sineWfmFile(12);
    makeDirectory(dir.file("d"));
    makeDirectory(dir.file("d/real"));
    writeFileBytes(dir.file("d/real/x.wfm"), input);
    ASSERT_EQ(0, symlink("real", dir.file("d/link.wfm").c_str()));
    ASSERT_EQ(0, symlink("real/x.wfm", dir.file("d/y.WFM").c_str()));
    ASSERT_EQ(0, symlink("nowhere", dir.file("d/dangling.isf").c_str()));
    ASSERT_EQ(0, mkfifo(dir.file("d/b.wfm").c_str(), 0600));
    RunResult run = runProgram(dir.path(), {"convert", "-t", "csv", "-v", "-r", "d", "-o", "out/"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("d/real/x.wfm -> out/real/x.csv\n"
              "d/y.WFM -> out/y.csv\n"
              "2 converted, 0 skipped, 0 failed\n",
              run.err);
    EXPECT_EQ(sortedNames({"real", "y.csv"}), listDir(dir.file("out")));
    EXPECT_EQ(std::vector<std::string>{"x.csv"}, listDir(dir.file("out/real")));
    EXPECT_EQ(asText(csvOf(input)), asText(readFileBytes(dir.file("out/y.csv"))));

    RunResult info = runProgram(dir.path(), {"info", "--json", "-r", "d"});
    EXPECT_EQ(0, info.status);
    EXPECT_EQ("", info.err);
    EXPECT_NE(std::string::npos, info.out.find("\"input\":\"d/real/x.wfm\""));
    EXPECT_NE(std::string::npos, info.out.find("\"input\":\"d/y.WFM\""));
    EXPECT_EQ(2, std::count(info.out.begin(), info.out.end(), '\n'));
}

// Under a limit on open files that one job at a time lives with but eight
// at once do not, eight jobs give the outcome of one: a job that runs out
// of descriptors beside others waits for one of them to end and tries
// again.
TEST(ConvertJobs, UnderADescriptorLimitEightJobsDoWhatOneDoes)
{
#ifdef __SANITIZE_ADDRESS__
    // The checks of the address and undefined-behaviour sanitizers open
    // descriptors (a pipe to test whether memory can be read), and report
    // an error where there is none left.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    TempDir dir;
    makeDirectory(dir.file("d"));
    for (int i = 0; i < 40; ++i)
        writeFileBytes(dir.file("d/f" + std::to_string(100 + i) + ".wfm"), sineWfmFile(4000 + i));
    ChildSetup setup;
#ifdef VELTRANE_TESTS_EMULATED
    setup.descriptorLimit = 20;  // the emulator keeps descriptors of its own
#else
    setup.descriptorLimit = 12;
#endif
    auto run = [&](const std::string& jobs) {
        return runProgramWith(dir.path(), {"convert", "-r", "-t", "csv", "-j", jobs, "-o", "out" + jobs + "/", "d"},
                              setup);
    };
    RunResult one = run("1");
    EXPECT_EQ(0, one.status);
    EXPECT_EQ("40 converted, 0 skipped, 0 failed\n", one.err);
    RunResult eight = run("8");
    EXPECT_EQ(one.status, eight.status);
    EXPECT_EQ(one.err, eight.err);
    std::vector<std::string> names = listDir(dir.file("out1"));
    EXPECT_EQ(40u, names.size());
    EXPECT_EQ(names, listDir(dir.file("out8")));
    for (const std::string& name : names)
        EXPECT_EQ(readFileBytes(dir.file("out1/" + name)), readFileBytes(dir.file("out8/" + name))) << name;
}

#ifdef __linux__
// The threads of the process pid, as Linux lists them.
std::size_t threadsOf(pid_t pid)
{
    std::size_t count = 0;
    for (const std::string& name : listDir("/proc/" + std::to_string(pid) + "/task"))
        count += name != "." && name != "..";
    return count;
}

// Reads from each named pipe, open for reading, until it has given more
// than `bytes`, or the deadline passes; false then.
bool readFromEach(const std::vector<int>& pipes, std::size_t bytes, std::chrono::steady_clock::time_point deadline)
{
    std::vector<std::size_t> got(pipes.size(), 0);
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        while (got[i] <= bytes) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{pipes[i], POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return false;
            char buffer[4096];
            ssize_t n = read(pipes[i], buffer, sizeof buffer);
            if (n > 0)
                got[i] += static_cast<std::size_t>(n);
        }
    }
    return true;
}
#endif

// The text of large records is formatted on one budget of threads for all
// the jobs of a line: VELTRANE_THREADS (else the processors) in all, each
// job an equal share, one job the whole. Counted while every job is held
// inside its samples by an output (a named pipe) that the test stops
// reading, against the same line on a budget of one thread.
TEST(ConvertJobs, TheJobsShareOneBudgetOfFormattingThreads)
{
#ifndef __linux__
    GTEST_SKIP() << "counts the threads that Linux lists";
#else
    struct Case {
        std::vector<std::string> inputs;
        std::size_t moreThreads;  // with VELTRANE_THREADS=3 than with 1
    };
    const Case cases[] = {
        {{"a.wfm", "b.wfm", "c.wfm"}, 0},  // three jobs, a thread each
        {{"a.wfm"}, 3},                    // one job, every thread
    };
    TempDir dir;
    const Bytes input = sineWfmFile(1'000'000);
    for (const char* name : {"a.wfm", "b.wfm", "c.wfm"})
        writeFileBytes(dir.file(name), input);
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.inputs));
        std::size_t threads[2] = {0, 0};
        for (int budget : {1, 3}) {
            makeDirectory(dir.file("out"));
            std::vector<int> pipes;
            for (const std::string& name : c.inputs) {
                std::string fifo = dir.file("out/" + name.substr(0, 1) + ".csv");
                ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
                pipes.push_back(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
                ASSERT_GE(pipes.back(), 0);
            }
            ChildSetup setup;
            setup.environment = {"VELTRANE_THREADS=" + std::to_string(budget)};
            std::vector<std::string> args = {"convert", "-f", "-t", "csv", "-j", "3", "-o", "out/"};
            args.insert(args.end(), c.inputs.begin(), c.inputs.end());
            {
                StartedProgram program(dir.path(), args, setup);
                // Past the header line: every job is inside its samples.
                auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
                ASSERT_TRUE(readFromEach(pipes, 1000, deadline));
                threads[budget == 3] = threadsOf(program.pid());
            }  // the program ends here, killed
            for (int fd : pipes)
                close(fd);
            std::filesystem::remove_all(dir.file("out"));
        }
        EXPECT_EQ(threads[0] + c.moreThreads, threads[1]);
    }
#endif
}

// Names in the messages of convert and info keep to one line: control
// characters and bytes that are not UTF-8 are shown escaped, backslashes,
// quotes and UTF-8 as they are. The classic line prints a name as it always
// has.
TEST(ConvertNames, MessagesShowControlCharactersEscaped)
{
    const std::string odd = "a\nb\x7f\xff\\\"\xc3\xa9";  // newline, DEL, no UTF-8, backslash, quote, e acute
    const std::string shown = "a\\nb\\x7f\\xff\\\"\xc3\xa9";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"convert", "-v", "-t", "csv", "-o", "out/", odd + ".wfm"}, 0, shown + ".wfm -> out/" + shown + ".csv\n"},
        {{"convert", "-t", "csv", "-o", "out/", odd + ".wfm", "m\tx.wfm"},
         1,
         "veltrane: m\\tx.wfm: No such file or directory\n1 converted, 0 skipped, 1 failed\nfailed: m\\tx.wfm\n"},
        {{"convert", "-t", "csv", "-o", "out/", "c\x1b[2J.wfm", "c\x1b[2J.isf"},
         1,
         "veltrane: out/c\\x1b[2J.csv: also the output of c\\x1b[2J.wfm\n1 converted, 0 skipped, 1 failed\n"
         "failed: c\\x1b[2J.isf\n"},
        {{"convert", "-t", "csv", "-o", odd, odd + ".wfm", "m\tx.wfm"},
         2,
         "veltrane convert: '-o " + shown + "' is one file but the line has 2 inputs; give a folder ('" + shown +
             "/')\nTry 'veltrane convert --help'.\n"},
        {{"info", odd + ".wfm", "m\rx.wfm"}, 1, "veltrane: m\\rx.wfm: No such file or directory\n"},
        {{"m\nx.wfm"}, 1, "Error Converting m\nx.wfm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeFileBytes(dir.file(odd + ".wfm"), sineWfmFile(12));
        writeFileBytes(dir.file("c\x1b[2J.wfm"), sineWfmFile(12));
        writeFileBytes(dir.file("c\x1b[2J.isf"), sineWfmFile(12));
        RunResult run = runProgram(dir.path(), c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.err, run.err);
    }
}

// The system's words for the reason are POSIX ones.
TEST(ConvertFolders, AFileWhereAPathNeedsAFolderFails)
{
    struct Case {
        std::vector<std::string> args;  // after "convert -t csv"
        std::string err;
        bool converted;  // a.wfm into a.csv
    };
    const Case cases[] = {
        {{"-o", "plain/out/", "a.wfm"}, "veltrane: plain/out/: Not a directory\n", false},
        {{"a.wfm/"}, "veltrane: a.wfm/: Not a directory\n", false},
        {{"plain/a.wfm", "a.wfm"},
         "veltrane: plain/a.wfm: Not a directory\n1 converted, 0 skipped, 1 failed\nfailed: plain/a.wfm\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), sineWfmFile(8));
        writeFileText(dir.file("plain"), "a file\n");
        std::vector<std::string> args = {"convert", "-t", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        std::vector<std::string> names = {"a.wfm", "plain"};
        if (c.converted)
            names.push_back("a.csv");
        EXPECT_EQ(sortedNames(names), listDir(dir.path()));
    }
}

TEST(ConvertStandardInput, ItsOutputIsTheFileOrStandardOutputThatOGives)
{
    const Bytes input = sineWfmFile(10);
    const Bytes csv = csvOf(input);
    const std::string program = targetCommandText(VELTRANE_BINARY);
    struct Case {
        std::string line;  // after the program's name
        std::string file;  // the output file, "" for standard output
    };
    const Case cases[] = {
        {"convert -t csv -o - - < in.wfm", ""},
        {"convert -t csv -o x.csv - < in.wfm", "x.csv"},
        {"convert -o x.csv - < in.wfm", "x.csv"},
        {"convert -t csv -o - - < in.wfm | cat", ""},
        {"cat in.wfm | " + program + " convert -t csv -o - -", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        writeFileBytes(dir.file("in.wfm"), input);
        std::string script = c.line.rfind("cat ", 0) == 0 ? c.line : program + " " + c.line;
        RunResult run = runCommand(dir.path(), "/bin/sh", {"-c", script});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        if (c.file.empty()) {
            EXPECT_EQ(asText(csv), asText(textBytes(run.out)));
            EXPECT_EQ(std::vector<std::string>{"in.wfm"}, listDir(dir.path()));
        } else {
            EXPECT_EQ("", run.out);
            EXPECT_EQ(asText(csv), asText(readFileBytes(dir.file(c.file))));
        }
    }
}

// The names of temporaries (".veltrane-...") in dir.
std::vector<std::string> temporariesIn(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : listDir(dir))
        if (name.rfind(".veltrane-", 0) == 0)
            found.push_back(name);
    return found;
}

// A batch that replaces its outputs, on three threads, signalled while the
// other jobs go on: the first job's output is a named pipe that the test
// opens and never reads, so that the run is certain to be in progress
// (that job waits for the pipe to drain) once its first bytes have come.
// Each signal that ends the program leaves no temporary, and ends it.
TEST(ConvertSignals, ABatchSignalledMidRunLeavesNoTemporary)
{
    const std::vector<int> endingSignals = {SIGHUP, SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                            SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};
    TempDir dir;
    makeDirectory(dir.file("tree"));
    writeFileBytes(dir.file("tree/a.wfm"), sineWfmFile(20000));  // more text than a pipe holds
    const Bytes small = sineWfmFile(16);
    for (int i = 0; i < 1500; ++i)
        writeFileBytes(dir.file("tree/f" + std::to_string(1000 + i) + ".wfm"), small);
    const std::vector<std::string> args = {"convert", "-r", "-f", "-j", "3", "-t", "csv", "-o", "out/", "tree"};
    ASSERT_EQ(0, runProgram(dir.path(), args).status);
    ASSERT_EQ(0, unlink(dir.file("out/a.csv").c_str()));
    ASSERT_EQ(0, mkfifo(dir.file("out/a.csv").c_str(), 0600));
    ChildSetup setup;
    setup.defaultSignals = endingSignals;
    for (int round = 0; round < 2; ++round) {
        for (int number : endingSignals) {
            SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(number));
            int fifo = open(dir.file("out/a.csv").c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(fifo, 0);
            StartedProgram run(dir.path(), args, setup);
            auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
            bool writing = false;
            while (!writing) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p{fifo, POLLIN, 0};
                int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0)
                    break;
                writing = (p.revents & POLLIN) != 0;
            }
            EXPECT_TRUE(writing) << "the first job did not write";
            run.signal(number);
            StartedProgram::Ending ending = run.wait();
            close(fifo);
            EXPECT_EQ(number, ending.signal) << ending.err;
            EXPECT_EQ(std::vector<std::string>{}, temporariesIn(dir.file("out")));
        }
    }
}

// An input named on the line that cannot seek (a pipe, a FIFO) is read as
// standard input is, and named as it was given; like "-" it needs -o.
TEST(ConvertPipes, AnInputThatCannotSeekIsCopiedFirst)
{
    const Bytes input = sineWfmFile(10);
    const Bytes csvBytes = csvOf(input);
    const std::string csv(csvBytes.begin(), csvBytes.end());
    const std::string program = targetCommandText(VELTRANE_BINARY);
    std::string json;
    {
        TempDir dir;
        writeFileBytes(dir.file("in.wfm"), input);
        RunResult named = runProgram(dir.path(), {"convert", "-t", "json", "-o", "-", "in.wfm"});
        ASSERT_EQ(0, named.status) << named.err;
        json = named.out;
        json.replace(json.find("\"in.wfm\""), 8, "\"p.wfm\"");
    }
    const std::string fifo = "mkfifo p.wfm && { cat in.wfm > p.wfm & } && exec " + program;
    const std::string usage = "\nTry 'veltrane convert --help'.\n";
    struct Case {
        std::string script;
        int status;
        std::string out;  // standard output, or the csv written into x.csv
        std::string err;
    };
    const Case cases[] = {
        {"cat in.wfm | " + program + " convert -t csv -o x.csv /dev/stdin", 0, csv, ""},
        {fifo + " convert -t csv -o - p.wfm", 0, csv, ""},
        {fifo + " convert -t json -o - p.wfm", 0, json, ""},
        {"mkfifo p.wfm && exec " + program + " convert -t csv p.wfm", 2, "",
         "veltrane convert: the pipe 'p.wfm' needs -o" + usage},
        {"mkfifo p.wfm && exec " + program + " convert -t csv -o out/ p.wfm", 2, "",
         "veltrane convert: the pipe 'p.wfm' needs -o FILE or -o -" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        writeFileBytes(dir.file("in.wfm"), input);
        RunResult run = runCommand(dir.path(), "/bin/sh", {"-c", c.script});
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.err, run.err);
        const bool file = c.script.find("-o x.csv") != std::string::npos;
        EXPECT_EQ(asText(textBytes(c.out)),
                  file ? asText(readFileBytes(dir.file("x.csv"))) : asText(textBytes(run.out)));
    }
}

// Standard input is "-" in what the outputs say of their input and in the
// messages, also where its copy fails (a file-size limit in the temporary
// folder).
TEST(ConvertStandardInput, ItIsNamedDashInTheOutputsAndTheMessages)
{
    const std::string program = targetCommandText(VELTRANE_BINARY);
    for (const char* kind : {"json", "svg"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        writeFileBytes(dir.file("in.wfm"), sineWfmFile(10));
        RunResult named = runProgram(dir.path(), {"convert", "-t", kind, "-o", "-", "in.wfm"});
        ASSERT_EQ(0, named.status) << named.err;
        std::string expected = named.out;
        for (std::size_t at; (at = expected.find("in.wfm")) != std::string::npos;)
            expected.replace(at, 6, "-");
        RunResult run = runCommand(dir.path(), "/bin/sh",
                                   {"-c", program + " convert -t " + kind + " -o - - < in.wfm"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(expected, run.out);
    }
    TempDir dir;
    writeFileBytes(dir.file("in.wfm"), sineWfmFile(2000));
    RunResult run = runCommand(dir.path(), "/bin/sh",
                               {"-c", "trap '' XFSZ; ulimit -f 1; exec " + program +
                                          " convert -t csv -o out.csv - < in.wfm"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("veltrane: -: File too large\n", run.err);
    EXPECT_EQ(std::vector<std::string>{"in.wfm"}, listDir(dir.path()));
}

// Whether the thread tid is blocked in a read of descriptor fd, as its
// system call in /proc shows it, before the deadline.
bool blockedInRead(long tid, int fd, std::chrono::steady_clock::time_point deadline)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream shown(path);
        long call = -1;
        std::string first;
        if (shown >> call >> first && call == SYS_read && std::stoul(first, nullptr, 16) == static_cast<unsigned>(fd))
            return true;
        std::this_thread::yield();
    }
    return false;
}

std::atomic<int> signalsTaken{0};

void takeSignal(int)
{
    ++signalsTaken;
}

// Standard input read by the copy on a thread of this process: a signal
// whose handler returns cuts the read short (no SA_RESTART), and the copy
// reads on and has every byte.
TEST(ConvertStandardInput, ASignalThatCutsAReadShortIsNoFailure)
{
    const Bytes input = sineWfmFile(10);
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(0, dup2(ends[0], 0));
    close(ends[0]);
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = takeSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &before));
    signalsTaken = 0;

    std::atomic<long> tid{0};
    Status copied;
    std::string bytes;
    std::thread reader([&] {
        tid = static_cast<long>(syscall(SYS_gettid));
        InputFile in;
        copied = in.open("-");
        if (!copied.ok())
            return;
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in.stream().get())) != 0)
            bytes.append(buffer, got);
    });
    auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
    while (tid == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    bool blocked = blockedInRead(tid, 0, deadline);
    EXPECT_TRUE(blocked);
    if (blocked) {
        // The handler has run once the read returned: only then the bytes.
        pthread_kill(reader.native_handle(), SIGUSR1);
        while (signalsTaken == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    EXPECT_EQ(1, signalsTaken.load());
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(ends[1], input.data() + written, input.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    close(ends[1]);
    reader.join();
    dup2(saved, 0);
    close(saved);
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(copied.ok()) << copied.name << ": " << copied.reason;
    EXPECT_EQ(asText(input), asText(textBytes(bytes)));
}

// The copy of standard input has no name in the temporary folder while it
// is made, so a signal that ends the program leaves nothing there.
TEST(ConvertStandardInput, TheCopyHasNoNameAndASignalLeavesNothing)
{
    TempDir dir;
    makeDirectory(dir.file("tmp"));
    const Bytes input = sineWfmFile(200);
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    std::vector<std::string> words = targetCommand(VELTRANE_BINARY);
    for (const char* arg : {"convert", "-t", "csv", "-o", "out.csv", "-"})
        words.push_back(arg);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const std::string folder = dir.file("tmp");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || chdir(dir.path().c_str()) != 0 || setenv("TMPDIR", folder.c_str(), 1) != 0)
            _exit(126);
        dup2(ends[0], 0);
        dup2(null, 1);
        dup2(null, 2);
        close(ends[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[0]);
    // Half the file, then wait until the program has read all of it: it is
    // copying standard input.
    signal(SIGPIPE, SIG_IGN);
    const std::size_t half = input.size() / 2;
    ASSERT_EQ(static_cast<ssize_t>(half), write(ends[1], input.data(), half));
    auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
    int waiting = 1;
    while (ioctl(ends[1], FIONREAD, &waiting) == 0 && waiting > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(0, waiting);
    EXPECT_EQ(std::vector<std::string>{}, listDir(folder));
    kill(pid, SIGTERM);
    ChildEnding end = waitForChild(pid, defaultDeadline(), words);
    close(ends[1]);
    EXPECT_EQ(SIGTERM, end.signal);
    EXPECT_EQ(std::vector<std::string>{}, listDir(folder));
    EXPECT_EQ(std::vector<std::string>{"tmp"}, listDir(dir.path()));
}

// Reads from fd into text until it holds want (or, with want empty, until
// the end), or the deadline passes. True when it came.
bool readUntil(int fd, std::string& text, const std::string& want, std::chrono::steady_clock::time_point deadline)
{
    // The text is searched before each wait, so a match that an earlier call already read counts
    // at once.
    for (;;) {
        if (!want.empty() && text.find(want) != std::string::npos)
            return true;
        // The time left is worked out anew in each round, so interrupted calls and small reads
        // cannot stretch the wait past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)  // the terminal's other side closed (EIO on Linux)
            return want.empty();
        // Appending lets a wanted string that is split between two reads still be found.
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The program started in dir with standard error on a terminal of that many
// columns (eight cut the line to seven: the name's first letter), standard
// input from input, and the progress line drawn at once and redrawn only
// after a day: what it draws then follows from what the run does, not from
// how long it takes.
struct TerminalRun {
    int master = -1;
    pid_t pid = -1;
    std::vector<std::string> words;
};

TerminalRun startOnTerminal(const TempDir& dir, const std::vector<std::string>& args, int input,
                            unsigned short columns = 8)
{
    TerminalRun run;
    run.master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(run.master, 0);
    EXPECT_EQ(0, grantpt(run.master));
    EXPECT_EQ(0, unlockpt(run.master));
    std::string slaveName = ptsname(run.master);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(0, ioctl(run.master, TIOCSWINSZ, &size));
    run.words = targetCommand(VELTRANE_BINARY);
    run.words.insert(run.words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : run.words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    run.pid = fork();
    EXPECT_GE(run.pid, 0);
    if (run.pid == 0) {
        setsid();
        int slave = open(slaveName.c_str(), O_RDWR);
        int null = open("/dev/null", O_WRONLY);
        if (slave < 0 || null < 0 || chdir(dir.path().c_str()) != 0 ||
            setenv("VELTRANE_PROGRESS", "0,86400000", 1) != 0)
            _exit(126);
        dup2(input >= 0 ? input : null, 0);
        dup2(null, 1);
        dup2(slave, 2);
        close(run.master);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return run;
}

TEST(ConvertProgress, ATerminalSeesTheLineWhileAFileTakesLongAndNothingOfItAtTheEnd)
{
    TempDir dir;
    const Bytes input = sineWfmFile(20);
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
    TerminalRun run = startOnTerminal(dir, {"convert", "-t", "csv", "-o", "out.csv", "-"}, pipeEnds[0], 80);
    close(pipeEnds[0]);
    ASSERT_GE(run.pid, 0);
    auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
    std::string text;
    // Standard input gives nothing yet: the line comes, with nothing read
    // and no share of a size that is not known yet.
    const std::string drawing = "\r[0/1] -  0.0 MB/s\x1b[K";
    bool drawn = readUntil(run.master, text, drawing, deadline);
    EXPECT_TRUE(drawn) << asText(textBytes(text));
    if (drawn) {
        signal(SIGPIPE, SIG_IGN);  // a program that has ended fails the test, not this process
        std::size_t written = 0;
        while (written < input.size()) {
            ssize_t n = write(pipeEnds[1], input.data() + written, input.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
    }
    close(pipeEnds[1]);
    readUntil(run.master, text, "", deadline);
    close(run.master);
    ChildEnding end = waitForChild(run.pid, defaultDeadline(), run.words);
    EXPECT_EQ(0, end.status);
    // The line once, and the last thing written erases it.
    EXPECT_EQ(asText(textBytes(drawing + "\r\x1b[K")), asText(textBytes(text)));
    EXPECT_EQ(asText(csvOf(input)), asText(readFileBytes(dir.file("out.csv"))));
}

// Each message erases the line and is followed by the line of the next
// file; the first drawing comes only where the first file was not done
// before the main thread looked.
TEST(ConvertProgress, EachMessageErasesTheLineAndTheNextFileDrawsIt)
{
    TempDir dir;
    writeFileText(dir.file("a.wfm"), "junk\n");
    writeFileText(dir.file("b.wfm"), "junk\n");
    writeFileBytes(dir.file("c.wfm"), sineWfmFile(20));
    TerminalRun run = startOnTerminal(dir, {"convert", "-t", "csv", "-o", "out/", "a.wfm", "b.wfm", "c.wfm"}, -1);
    ASSERT_GE(run.pid, 0);
    std::string text;
    readUntil(run.master, text, "", std::chrono::steady_clock::now() + defaultDeadline());
    close(run.master);
    ChildEnding end = waitForChild(run.pid, defaultDeadline(), run.words);
    EXPECT_EQ(1, end.status);
    const std::string erase = "\r\x1b[K";
    const std::string rest = "veltrane: a.wfm: not a waveform file: it begins with \"junk\\n\"\r\n"
                             "\r[1/3] b\x1b[K" + erase +
                             "veltrane: b.wfm: not a waveform file: it begins with \"junk\\n\"\r\n"
                             "\r[2/3] c\x1b[K" + erase + "1 converted, 0 skipped, 2 failed\r\nfailed: a.wfm, b.wfm\r\n";
    if (text != rest) {
        EXPECT_EQ(asText(textBytes("\r[0/3] a\x1b[K" + erase + rest)), asText(textBytes(text)));
    }
    EXPECT_EQ(std::vector<std::string>{"c.csv"}, listDir(dir.file("out")));
}

}  // namespace
