// SPDX-License-Identifier: Apache-2.0
// `veltrane convert` where POSIX systems are needed: symbolic links in a
// walked folder, a folder that cannot be made, standard input, and the progress line on a terminal (a
// pseudo-terminal, read against a deadline).
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

Bytes wfmFile(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    return buildWfm(spec, sineSamples(points, false));
}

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

TEST(ConvertLinks, ALinkToAFolderIsNotFollowedALinkToAFileIsAFile)
{
    TempDir dir;
    const Bytes input = wfmFile(12);
    makeDirectory(dir.file("d"));
    makeDirectory(dir.file("d/real"));
    writeFileBytes(dir.file("d/real/x.wfm"), input);
    ASSERT_EQ(0, symlink("real", dir.file("d/link.wfm").c_str()));
    ASSERT_EQ(0, symlink("real/x.wfm", dir.file("d/y.WFM").c_str()));
    ASSERT_EQ(0, symlink("nowhere", dir.file("d/dangling.isf").c_str()));
    RunResult run = runProgram(dir.path(), {"convert", "-t", "csv", "-v", "-r", "d", "-o", "out/"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("veltrane: d/dangling.isf: No such file or directory\n"
              "d/real/x.wfm -> out/real/x.csv\n"
              "d/y.WFM -> out/y.csv\n"
              "2 converted, 0 skipped, 1 failed\n",
              run.err);
    EXPECT_EQ(sortedNames({"real", "y.csv"}), listDir(dir.file("out")));
    EXPECT_EQ(std::vector<std::string>{"x.csv"}, listDir(dir.file("out/real")));
    EXPECT_EQ(asText(csvOf(input)), asText(readFileBytes(dir.file("out/y.csv"))));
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
        {{"plain/a.wfm", "a.wfm"}, "veltrane: plain/a.wfm: Not a directory\n1 converted, 0 skipped, 1 failed\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.args));
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), wfmFile(8));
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
    const Bytes input = wfmFile(10);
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

// Reads from fd into text until it holds want (or, with want empty, until
// the end), or the deadline passes. True when it came.
bool readUntil(int fd, std::string& text, const std::string& want, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (!want.empty() && text.find(want) != std::string::npos)
            return true;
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
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The program started in dir with standard error on a terminal eight
// columns wide (the line is cut to seven), standard input from input, and
// the progress line drawn at once and redrawn only after a day: what it
// draws then follows from what the run does, not from how long it takes.
struct TerminalRun {
    int master = -1;
    pid_t pid = -1;
    std::vector<std::string> words;
};

TerminalRun startOnTerminal(const TempDir& dir, const std::vector<std::string>& args, int input)
{
    TerminalRun run;
    run.master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(run.master, 0);
    EXPECT_EQ(0, grantpt(run.master));
    EXPECT_EQ(0, unlockpt(run.master));
    std::string slaveName = ptsname(run.master);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 8;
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
    const Bytes input = wfmFile(20);
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
    TerminalRun run = startOnTerminal(dir, {"convert", "-t", "csv", "-o", "out.csv", "-"}, pipeEnds[0]);
    close(pipeEnds[0]);
    ASSERT_GE(run.pid, 0);
    auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
    std::string text;
    // Standard input gives nothing yet: the line comes.
    const std::string drawing = "\r[0/1] -\x1b[K";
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
    writeFileBytes(dir.file("c.wfm"), wfmFile(20));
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
                             "\r[2/3] c\x1b[K" + erase + "1 converted, 0 skipped, 2 failed\r\n";
    if (text != rest) {
        EXPECT_EQ(asText(textBytes("\r[0/3] a\x1b[K" + erase + rest)), asText(textBytes(text)));
    }
    EXPECT_EQ(std::vector<std::string>{"c.csv"}, listDir(dir.file("out")));
}

}  // namespace
