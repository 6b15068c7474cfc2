// SPDX-License-Identifier: Apache-2.0
// The export kinds under faults from outside, run through the built program
// with the conditions set in the child: a full disk (a limit on the size of
// the files it writes), a umask, and the signals that end it: sent while
// it reads a record from a named pipe, or raised by a write to a pipe that
// nobody reads or past the file-size limit. Whatever happens, the output
// appears whole or not at all: no temporary is left, and an existing output
// keeps its bytes and its mode.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "support/arguments.h"
#include "support/child_process.h"
#include "support/export_kinds.h"
#include "support/harness.h"

namespace {

const std::vector<const char*> kinds = builtExportKinds();

std::string extensionOf(const std::string& kind)
{
    return exportExtensionOf(kind);
}

struct Input {
    const char* name;
    const char* announce;
    Bytes file;
};

std::vector<Input> inputs(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    auto words = [&](std::uint64_t i) { return sineWord(i, points); };
    Bytes wfm;
    emitWfm(spec, words, [&](const unsigned char* b, std::size_t n) { wfm.insert(wfm.end(), b, b + n); });
    Bytes isf;
    emitIsf(isfPreamble(points, true, false), points, true, false, words,
            [&](const unsigned char* b, std::size_t n) { isf.insert(isf.end(), b, b + n); });
    return {{"run.wfm", "Creating ", wfm}, {"run.isf", "Creating2 ", isf}};
}

// ---------------------------------------------------------------- a full disk

// The limit falls in the file's first bytes, in its middle, and on its
// last byte; a limit of the whole file's size lets the same run succeed,
// so the limit is what made the others fail.
TEST(ExportFullDisk, WriteErrorAndNothingLeft)
{
    for (const Input& in : inputs(40000)) {
        for (const char* kind : kinds) {
            std::string output = std::string("run.") + extensionOf(kind);
            TempDir reference;
            writeFileBytes(reference.file(in.name), in.file);
            ASSERT_EQ(0, runProgram(reference.path(), {kind, in.name}).status);
            const auto size = static_cast<long long>(readFileBytes(reference.file(output)).size());
            for (long long limit : {200LL, size / 2, size - 1, size}) {
                for (bool existing : {false, true}) {
                    SCOPED_TRACE(std::string(in.name) + " " + kind + " limit " + std::to_string(limit) + " of " +
                                 std::to_string(size) + (existing ? ", existing output" : ""));
                    TempDir dir;
                    writeFileBytes(dir.file(in.name), in.file);
                    if (existing) {
                        writeFileText(dir.file(output), "kept\n");
                        ASSERT_EQ(0, chmod(dir.file(output).c_str(), 0640));
                    }
                    ChildSetup setup;
                    setup.fileSizeLimit = limit;
                    RunResult run = runProgramWith(dir.path(), {kind, in.name}, setup);
                    EXPECT_EQ("", run.out);
                    if (limit == size) {
                        EXPECT_EQ(0, run.status);
                        EXPECT_EQ(in.announce + output + "\n", run.err);
                        EXPECT_EQ(sortedNames({in.name, output}), listDir(dir.path()));
                        EXPECT_TRUE(readFileBytes(dir.file(output)) == readFileBytes(reference.file(output)));
                        EXPECT_EQ(existing ? 0640u : fileMode(reference.file(output)), fileMode(dir.file(output)));
                        continue;
                    }
                    EXPECT_EQ(1, run.status);
                    EXPECT_EQ(in.announce + output + "\nWrite Error on " + output + "\n", run.err);
                    if (existing) {
                        EXPECT_EQ(sortedNames({in.name, output}), listDir(dir.path()));
                        EXPECT_EQ("kept\n", readFileText(dir.file(output)).substr(0, 40));
                        EXPECT_EQ(0640u, fileMode(dir.file(output)));
                    } else {
                        EXPECT_EQ(std::vector<std::string>{in.name}, listDir(dir.path()));
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- long names

// An output name as long as the folder takes (255 bytes; 254 for .sr, whose
// input name would be longer) is written and replaced as any other: the
// temporary's name does not grow with it.
TEST(ExportNames, LongestNameIsWrittenAndReplaced)
{
    const std::vector<Input> all = inputs(100);
    const Input& in = all[0];
    std::vector<std::string> every(kinds.begin(), kinds.end());
    every.push_back("--svg");
    every.push_back("--json");
    for (const std::string& kind : every) {
        const std::string extension = extensionOf(kind);
        const std::string stem(254 - std::max<std::size_t>(extension.size(), 3), 'w');
        const std::string input = stem + ".wfm";
        const std::string output = stem + "." + extension;
        // The SVG and JSON files name their input: the reference is made
        // from one of the same name, in a folder of its own.
        TempDir reference;
        writeFileBytes(reference.file(input), in.file);
        ASSERT_EQ(0, runProgram(reference.path(), {kind, input}).status);
        const Bytes expected = readFileBytes(reference.file(output));
        for (bool existing : {false, true}) {
            SCOPED_TRACE(kind + (existing ? ", existing output" : "") + ", " + std::to_string(output.size()) +
                         "-byte name");
            TempDir dir;
            writeFileBytes(dir.file(input), in.file);
            if (existing)
                writeFileText(dir.file(output), "old\n");
            RunResult run = runProgram(dir.path(), {"--verbose", kind, input});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("Creating " + output + "\n", run.err);
            EXPECT_EQ(sortedNames({input, output}), listDir(dir.path()));
            EXPECT_EQ(asText(expected), asText(readFileBytes(dir.file(output))));
        }
    }
}

// ---------------------------------------------------------------- modes

TEST(ExportModes, NewFileGetsTheUmasksModeAReplacedOneKeepsItsOwn)
{
    struct Case {
        int umask;
        int existingMode;  // -1: no existing output
        unsigned mode;
    };
    const Case cases[] = {
        {022, -1, 0644}, {027, -1, 0640}, {0, -1, 0666}, {077, -1, 0600},
        {022, 0600, 0600}, {077, 0664, 0664}, {0, 0400, 0400}, {022, 0751, 0751},
        // Set-user-ID, set-group-ID and sticky bits are not carried over.
        {022, 04755, 0755}, {022, 02750, 0750}, {022, 01644, 0644}, {0, 07777, 0777},
    };
    const std::vector<Input> all = inputs(100);
    for (const Case& c : cases) {
        for (const char* kind : kinds) {
            SCOPED_TRACE(std::string(kind) + " umask " + std::to_string(c.umask) + " existing " +
                         std::to_string(c.existingMode));
            const Input& in = all[0];
            std::string output = std::string("run.") + extensionOf(kind);
            TempDir dir;
            writeFileBytes(dir.file(in.name), in.file);
            TempDir reference;
            writeFileBytes(reference.file(in.name), in.file);
            ASSERT_EQ(0, runProgram(reference.path(), {kind, in.name}).status);
            if (c.existingMode >= 0) {
                writeFileText(dir.file(output), "old\n");
                ASSERT_EQ(0, chmod(dir.file(output).c_str(), static_cast<mode_t>(c.existingMode)));
            }
            ChildSetup setup;
            setup.umask = c.umask;
            RunResult run = runProgramWith(dir.path(), {kind, in.name}, setup);
            EXPECT_EQ(0, run.status) << run.err;
            EXPECT_EQ(sortedNames({in.name, output}), listDir(dir.path()));
            EXPECT_EQ(c.mode, fileMode(dir.file(output)));
            EXPECT_EQ(asText(readFileBytes(reference.file(output))), asText(readFileBytes(dir.file(output))));
        }
    }
}

// Gives dir a default ACL of the owner's rwx, group for the group and
// others for the others (each three bits), in the form the system keeps
// ("system.posix_acl_default": a version, then entries of tag, permission
// and id, little-endian). False where the file system keeps none.
bool setDefaultAcl(const std::string& dir, unsigned group, unsigned others)
{
    const unsigned entries[][2] = {{0x01, 7}, {0x04, group}, {0x20, others}};  // owner, group, others
    std::vector<unsigned char> value = {2, 0, 0, 0};
    for (const auto& entry : entries) {
        const unsigned char bytes[] = {static_cast<unsigned char>(entry[0]), 0, static_cast<unsigned char>(entry[1]),
                                       0, 0xff, 0xff, 0xff, 0xff};
        value.insert(value.end(), bytes, bytes + sizeof bytes);
    }
    return setxattr(dir.c_str(), "system.posix_acl_default", value.data(), value.size(), 0) == 0;
}

// The mode that open(O_CREAT) with 0666 gives a new file in dir under mask.
unsigned createdMode(const std::string& dir, int mask)
{
    const std::string probe = dir + "/probe";
    mode_t previous = umask(static_cast<mode_t>(mask));
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    umask(previous);
    if (fd < 0)
        return 0;
    close(fd);
    unsigned mode = fileMode(probe);
    unlink(probe.c_str());
    return mode;
}

// A new output, of the classic line and of convert, gets what creating a
// file in its folder gives: under a folder's default ACL that is what the
// ACL says, whatever the umask. A replaced one keeps its own bits.
TEST(ExportModes, ANewOutputGetsWhatCreatingAFileThereGives)
{
    struct Acl {
        unsigned group;
        unsigned others;
    };
    const Acl acls[] = {{5, 0}, {7, 5}};
    const Input in = inputs(100)[0];
    const char* kind = kinds.front();
    struct Line {
        std::vector<std::string> args;
        std::string output;
    };
    const Line lines[] = {{{kind, in.name}, std::string("run.") + extensionOf(kind)},
                          {{"convert", "-f", "-t", "csv", "-o", "out/", in.name}, "out/run.csv"}};
    for (const Acl& acl : acls) {
        for (int mask : {022, 077, 0}) {
            for (const Line& line : lines) {
                for (bool existing : {false, true}) {
                    SCOPED_TRACE(commandText(line.args) + ", default ACL group " + std::to_string(acl.group) +
                                 " others " + std::to_string(acl.others) + ", umask 0" + std::to_string(mask / 8 % 8) +
                                 std::to_string(mask % 8) +
                                 (existing ? ", replaced" : ""));
                    TempDir dir;
                    if (!setDefaultAcl(dir.path(), acl.group, acl.others))
                        GTEST_SKIP() << "no ACLs on this file system";
                    writeFileBytes(dir.file(in.name), in.file);
                    makeDirectory(dir.file("out"));
                    unsigned expected = createdMode(dir.path(), mask);
                    ASSERT_NE(0u, expected);
                    if (existing) {
                        writeFileText(dir.file(line.output), "old\n");
                        ASSERT_EQ(0, chmod(dir.file(line.output).c_str(), 0604));
                        expected = 0604;
                    }
                    ChildSetup setup;
                    setup.umask = mask;
                    RunResult run = runProgramWith(dir.path(), line.args, setup);
                    EXPECT_EQ(0, run.status) << run.err;
                    EXPECT_EQ(expected, fileMode(dir.file(line.output)));
                }
            }
        }
    }
}

// Through a symbolic link the file it names is replaced (the temporary
// beside it), and the link stays; a link to a device is written directly.
TEST(ExportModes, SymbolicLinksAndDevices)
{
    const std::vector<Input> all = inputs(100);
    const Input& in = all[1];
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        std::string output = std::string("run.") + extensionOf(kind);
        TempDir dir;
        writeFileBytes(dir.file(in.name), in.file);
        ASSERT_EQ(0, runProgram(dir.path(), {kind, in.name}).status);
        const Bytes reference = readFileBytes(dir.file(output));
        ASSERT_EQ(0, unlink(dir.file(output).c_str()));
        ASSERT_EQ(0, mkdir(dir.file("kept").c_str(), 0777));

        // A link to an existing file, a relative target in another folder.
        writeFileText(dir.file("kept/target"), "old\n");
        ASSERT_EQ(0, chmod(dir.file("kept/target").c_str(), 0604));
        ASSERT_EQ(0, symlink("kept/target", dir.file(output).c_str()));
        RunResult run = runProgram(dir.path(), {kind, in.name});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(asText(reference), asText(readFileBytes(dir.file("kept/target"))));
        EXPECT_EQ(0604u, fileMode(dir.file("kept/target")));
        EXPECT_EQ(std::vector<std::string>{"target"}, listDir(dir.file("kept")));
        EXPECT_EQ(sortedNames({in.name, output, "kept"}), listDir(dir.path()));
        char link[64] = {};
        EXPECT_EQ(11, readlink(dir.file(output).c_str(), link, sizeof link - 1));
        EXPECT_STREQ("kept/target", link);

        // A link to a name that does not exist yet.
        ASSERT_EQ(0, unlink(dir.file(output).c_str()));
        ASSERT_EQ(0, symlink("kept/new", dir.file(output).c_str()));
        ChildSetup setup;
        setup.umask = 027;
        run = runProgramWith(dir.path(), {kind, in.name}, setup);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(asText(reference), asText(readFileBytes(dir.file("kept/new"))));
        EXPECT_EQ(0640u, fileMode(dir.file("kept/new")));
        EXPECT_EQ(sortedNames({"new", "target"}), listDir(dir.file("kept")));

        // A link to a device.
        ASSERT_EQ(0, unlink(dir.file(output).c_str()));
        ASSERT_EQ(0, symlink("/dev/null", dir.file(output).c_str()));
        run = runProgram(dir.path(), {kind, in.name});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(std::string("Creating2 ") + output + "\n", run.err);
        EXPECT_EQ(sortedNames({in.name, output, "kept"}), listDir(dir.path()));
    }
}

// ---------------------------------------------------------------- signals

// The signals whose default action ends the program without a crash.
const std::vector<int> endingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

// How long the test waits for the program to open the named pipe or to
// take what is written into it: the harness's deadline of a run.
std::chrono::milliseconds pipeDeadline()
{
    return defaultDeadline();
}

// SIGPIPE ignored in the test for its lifetime: a write into a pipe whose
// reader has gone fails instead of ending the test.
class PipeSignalIgnored {
public:
    PipeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~PipeSignalIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
};

// Opens the named pipe at path for writing once the program has opened it
// for reading. Returns the descriptor (non-blocking), or -1 when the reader
// did not come before the deadline.
int openPipe(const std::string& path, std::chrono::steady_clock::time_point deadline)
{
    // The open waits for the program's; past the deadline a reader of the
    // test's own lets it end.
    std::future<int> writer = std::async(std::launch::async, [&path] { return open(path.c_str(), O_WRONLY); });
    if (writer.wait_until(deadline) != std::future_status::ready) {
        int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        int fd = writer.get();
        if (fd >= 0)
            close(fd);
        if (reader >= 0)
            close(reader);
        return -1;
    }
    int fd = writer.get();
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes count bytes into the pipe fd; false when the reader has gone or
// stopped reading before the deadline.
bool feedPipe(int fd, const unsigned char* bytes, std::size_t count, std::chrono::steady_clock::time_point deadline)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd room {fd, POLLOUT, 0};
        if (n == 0 || errno != EAGAIN || left.count() <= 0 || poll(&room, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}

std::vector<std::string> temporaries(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : listDir(dir))
        if (name[0] == '.')
            found.push_back(name);
    return found;
}

// The start of an input of four million samples: its header and its first
// two MiB.
struct RecordStart {
    const char* name;
    const char* announce;
    Bytes bytes;
};

constexpr std::size_t mebibyte = std::size_t{1} << 20;

std::vector<RecordStart> recordStarts()
{
    constexpr std::uint32_t points = 4000000;
    auto keep = [](Bytes& into) {
        return [&into](const unsigned char* b, std::size_t n) {
            if (into.size() < 2 * mebibyte)
                into.insert(into.end(), b, b + std::min<std::size_t>(n, 2 * mebibyte - into.size()));
        };
    };
    std::vector<RecordStart> starts = {{"run.wfm", "Creating ", {}}, {"run.isf", "Creating2 ", {}}};
    WfmSpec spec;
    spec.header = exampleHeader(points);
    emitWfm(spec, [](std::uint64_t i) { return static_cast<std::uint16_t>(i * 7); }, keep(starts[0].bytes));
    emitIsf(isfPreamble(points, true, true), points, true, true,
            [](std::uint64_t i) { return static_cast<std::uint16_t>(i); }, keep(starts[1].bytes));
    return starts;
}

// Converts the input, a named pipe in dir, with kind, and feeds it the
// first MiB of its record, then stops. Once that write has gone through,
// the program has read past the header and most of that MiB (the pipe
// holds less than 64 KiB), so it has created the output's temporary (one
// without a name where the file system makes them: nothing named is in the
// folder, for a new output and for one that replaces a file) and waits for
// more samples: the signals, sent one after the other, come in
// the middle of the record. Signals in passed are sent first, and the
// second MiB is fed after them: the program takes it only if they left it
// running (a signal it catches would be handled at its next read). Returns
// how the run ended.
StartedProgram::Ending signalledMidRecord(const TempDir& dir, const char* kind, const RecordStart& start,
                                          const std::vector<int>& signals, const ChildSetup& setup,
                                          const std::vector<int>& passed = {})
{
    const auto deadline = std::chrono::steady_clock::now() + pipeDeadline();
    EXPECT_EQ(0, mkfifo(dir.file(start.name).c_str(), 0600));
    StartedProgram run(dir.path(), {kind, start.name}, setup);
    int fd = openPipe(dir.file(start.name), deadline);
    EXPECT_GE(fd, 0) << "the program did not open its input";
    EXPECT_TRUE(fd >= 0 && feedPipe(fd, start.bytes.data(), mebibyte, deadline)) << "the program stopped reading";
    EXPECT_EQ(unnamedFilesIn(dir.path()) ? 0u : 1u, temporaries(dir.path()).size());
    if (!passed.empty()) {
        for (int number : passed)
            run.signal(number);
        EXPECT_TRUE(fd >= 0 && feedPipe(fd, start.bytes.data() + mebibyte, mebibyte, deadline))
            << "the program stopped reading after the signals it should pass over";
    }
    for (int number : signals)
        run.signal(number);
    StartedProgram::Ending ending = run.wait();
    if (fd >= 0)
        close(fd);
    return ending;
}

// An existing output of the name that keeps its bytes and mode.
void makeExistingOutput(const TempDir& dir, const std::string& output)
{
    writeFileText(dir.file(output), "kept\n");
    ASSERT_EQ(0, chmod(dir.file(output).c_str(), 0640));
}

void expectExistingOutputKept(const TempDir& dir, const std::string& input, const std::string& output)
{
    EXPECT_EQ(sortedNames({input, output}), listDir(dir.path()));
    EXPECT_EQ("kept\n", readFileText(dir.file(output)));
    EXPECT_EQ(0640u, fileMode(dir.file(output)));
}

TEST(ExportSignals, TemporaryRemovedMidRecord)
{
    PipeSignalIgnored quiet;
    ChildSetup setup;  // at their default also where the tests started with them ignored
    setup.defaultSignals = {SIGTERM, SIGINT};
    for (const RecordStart& start : recordStarts()) {
        for (const char* kind : kinds) {
            for (int number : {SIGTERM, SIGINT}) {
                for (bool existing : {false, true}) {
                    SCOPED_TRACE(std::string(start.name) + " " + kind + " signal " + std::to_string(number) +
                                 (existing ? ", existing output" : ""));
                    std::string output = std::string("run.") + extensionOf(kind);
                    TempDir dir;
                    if (existing)
                        makeExistingOutput(dir, output);
                    StartedProgram::Ending ending = signalledMidRecord(dir, kind, start, {number}, setup);
                    EXPECT_EQ(number, ending.signal);
                    EXPECT_EQ(start.announce + output + "\n", ending.err);
                    if (existing)
                        expectExistingOutputKept(dir, start.name, output);
                    else
                        EXPECT_EQ(std::vector<std::string>{start.name}, listDir(dir.path()));
                }
            }
        }
    }
}

// Every signal that ends the program by default removes the temporary
// first, and the program still ends by that signal.
TEST(ExportSignals, EveryEndingSignalRemovesTheTemporary)
{
    PipeSignalIgnored quiet;
    const std::vector<RecordStart> starts = recordStarts();
    ChildSetup setup;
    setup.defaultSignals = endingSignals;
    for (const RecordStart& start : starts) {
        for (int number : endingSignals) {
            for (const char* kind : kinds) {
                SCOPED_TRACE(std::string(start.name) + " " + kind + " signal " + std::to_string(number));
                std::string output = std::string("run.") + extensionOf(kind);
                TempDir dir;
                makeExistingOutput(dir, output);
                StartedProgram::Ending ending = signalledMidRecord(dir, kind, start, {number}, setup);
                EXPECT_EQ(number, ending.signal);
                EXPECT_EQ(start.announce + output + "\n", ending.err);
                expectExistingOutputKept(dir, start.name, output);
            }
        }
    }
}

// A signal that the program inherits as ignored (nohup) stays ignored:
// the run goes on reading its input, and SIGTERM then ends it as ever.
TEST(ExportSignals, InheritedIgnoredSignalStaysIgnored)
{
    PipeSignalIgnored quiet;
    const std::vector<RecordStart> starts = recordStarts();
    const char* kind = kinds.front();
    std::string output = std::string("run.") + extensionOf(kind);
    for (int number : endingSignals) {
        int ending = number == SIGTERM ? SIGINT : SIGTERM;
        SCOPED_TRACE("ignored signal " + std::to_string(number) + ", then " + std::to_string(ending));
        ChildSetup setup;
        setup.defaultSignals = {ending};
        setup.ignoredSignals = {number};
        TempDir dir;
        StartedProgram::Ending run = signalledMidRecord(dir, kind, starts[0], {ending}, setup, {number});
        EXPECT_EQ(ending, run.signal);
        EXPECT_EQ(std::string(starts[0].announce) + output + "\n", run.err);
        EXPECT_EQ(std::vector<std::string>{starts[0].name}, listDir(dir.path()));
    }
}

// Standard output on a pipe that nobody reads: the header dump of an ISF
// input is written after the output's temporary exists. At its default,
// SIGPIPE ends the run and the temporary goes; ignored, the write fails,
// the output is written whole and the run ends with status 1.
TEST(ExportSignals, BrokenPipeOnStandardOutput)
{
    const std::vector<Input> all = inputs(4000);
    const Input& in = all[1];
    for (const char* kind : kinds) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (ignored ? ", SIGPIPE ignored" : ""));
            std::string output = std::string("run.") + extensionOf(kind);
            TempDir reference;
            writeFileBytes(reference.file(in.name), in.file);
            ASSERT_EQ(0, runProgram(reference.path(), {kind, in.name}).status);
            TempDir dir;
            writeFileBytes(dir.file(in.name), in.file);
            makeExistingOutput(dir, output);
            ChildSetup setup;
            setup.outputToClosedPipe = true;
            (ignored ? setup.ignoredSignals : setup.defaultSignals) = {SIGPIPE};
            StartedProgram run(dir.path(), {kind, "-~", in.name}, setup);
            StartedProgram::Ending ending = run.wait();
            if (!ignored) {
                EXPECT_EQ(SIGPIPE, ending.signal);
                EXPECT_EQ(in.announce + output + "\n", ending.err);
                expectExistingOutputKept(dir, in.name, output);
                continue;
            }
            EXPECT_EQ(1, ending.status);
            EXPECT_EQ(in.announce + output + "\nveltrane: standard output: " + std::strerror(EPIPE) + "\n",
                      ending.err);
            EXPECT_EQ(sortedNames({in.name, output}), listDir(dir.path()));
            EXPECT_EQ(asText(readFileBytes(reference.file(output))), asText(readFileBytes(dir.file(output))));
            EXPECT_EQ(0640u, fileMode(dir.file(output)));
        }
    }
}

// A write past the file-size limit with SIGXFSZ at its default: the signal
// ends the run and the temporary goes, also when the write was made on the
// thread that writes a long record's blocks.
TEST(ExportSignals, FileSizeLimitSignalRemovesTheTemporary)
{
    struct Case {
        std::uint32_t points;
        const char* threads;
    };
    const Case cases[] = {{40000, "1"}, {1048583, "4"}};
    for (const Case& c : cases) {
        const std::vector<Input> all = inputs(c.points);
        for (const Input& in : all) {
            for (const char* kind : kinds) {
                SCOPED_TRACE(std::string(in.name) + " " + kind + ", " + std::to_string(c.points) + " points on " +
                             c.threads + " threads");
                std::string output = std::string("run.") + extensionOf(kind);
                TempDir dir;
                writeFileBytes(dir.file(in.name), in.file);
                makeExistingOutput(dir, output);
                ChildSetup setup;
                setup.fileSizeLimit = 4096;
                setup.defaultSignals = {SIGXFSZ};
                setup.environment = {std::string("VELTRANE_THREADS=") + c.threads};
                StartedProgram run(dir.path(), {kind, in.name}, setup);
                StartedProgram::Ending ending = run.wait();
                EXPECT_EQ(SIGXFSZ, ending.signal);
                EXPECT_EQ(in.announce + output + "\n", ending.err);
                expectExistingOutputKept(dir, in.name, output);
            }
        }
    }
}

}  // namespace
