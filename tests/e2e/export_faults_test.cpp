// SPDX-License-Identifier: Apache-2.0
// The export kinds under faults from outside, run through the built program
// with the conditions set in the child: a full disk (a limit on the size of
// the files it writes), a umask, and SIGTERM or SIGINT while it reads a
// record from a named pipe. Whatever happens, the output appears whole or
// not at all: no temporary is left, and an existing output keeps its bytes
// and its mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

// Writes all of bytes to fd; false when the reader has gone.
bool writeAll(int fd, const unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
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

TEST(ExportSignals, TemporaryRemovedMidRecord)
{
    // The input is a named pipe: the test writes the header and the first
    // MiB of a record of four million samples, then stops. Once that write
    // has gone through, the program has read past the header and most of
    // that MiB (the pipe holds less than 64 KiB), so it has created the
    // output's temporary and waits for more samples: the signal comes in
    // the middle of the record.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGPIPE, &ignore, &previous);
    constexpr std::uint32_t points = 4000000;
    WfmSpec spec;
    spec.header = exampleHeader(points);
    Bytes head;
    emitWfm(spec, [](std::uint64_t i) { return static_cast<std::uint16_t>(i * 7); },
            [&](const unsigned char* b, std::size_t n) {
                if (head.size() < (1u << 20))
                    head.insert(head.end(), b, b + std::min<std::size_t>(n, (1u << 20) - head.size()));
            });
    Bytes isfHead;
    emitIsf(isfPreamble(points, true, true), points, true, true, [](std::uint64_t i) { return static_cast<std::uint16_t>(i); },
            [&](const unsigned char* b, std::size_t n) {
                if (isfHead.size() < (1u << 20))
                    isfHead.insert(isfHead.end(), b, b + std::min<std::size_t>(n, (1u << 20) - isfHead.size()));
            });
    struct Source {
        const char* name;
        const Bytes* bytes;
    };
    const Source sources[] = {{"run.wfm", &head}, {"run.isf", &isfHead}};
    for (const Source& source : sources) {
        for (const char* kind : kinds) {
            for (int number : {SIGTERM, SIGINT}) {
                for (bool existing : {false, true}) {
                    SCOPED_TRACE(std::string(source.name) + " " + kind + " signal " + std::to_string(number) +
                                 (existing ? ", existing output" : ""));
                    std::string output = std::string("run.") + extensionOf(kind);
                    TempDir dir;
                    ASSERT_EQ(0, mkfifo(dir.file(source.name).c_str(), 0600));
                    if (existing) {
                        writeFileText(dir.file(output), "kept\n");
                        ASSERT_EQ(0, chmod(dir.file(output).c_str(), 0640));
                    }
                    StartedProgram run(dir.path(), {kind, source.name});
                    int fd = open(dir.file(source.name).c_str(), O_WRONLY);  // waits for the reader
                    ASSERT_GE(fd, 0);
                    bool written = writeAll(fd, source.bytes->data(), source.bytes->size());
                    EXPECT_TRUE(written);
                    EXPECT_EQ(1u, temporaries(dir.path()).size());
                    run.signal(number);
                    StartedProgram::Ending ending = run.wait();
                    close(fd);
                    EXPECT_EQ(number, ending.signal);
                    EXPECT_EQ(std::string(std::strcmp(source.name, "run.isf") == 0 ? "Creating2 " : "Creating ") +
                                  output + "\n",
                              ending.err);
                    if (existing) {
                        EXPECT_EQ(sortedNames({source.name, output}), listDir(dir.path()));
                        EXPECT_EQ("kept\n", readFileText(dir.file(output)));
                        EXPECT_EQ(0640u, fileMode(dir.file(output)));
                    } else {
                        EXPECT_EQ(std::vector<std::string>{source.name}, listDir(dir.path()));
                    }
                }
            }
        }
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
