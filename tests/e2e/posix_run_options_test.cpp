// SPDX-License-Identifier: Apache-2.0
// The long options that change how a run treats its files, where the
// failure needs a POSIX system to arrange: files another user cannot read or
// write (run as that user when the tests run as root), a full disk
// (/dev/full, a file-size limit) and symbolic links.
#include "support/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::uint16_t> fourWords = {0x1200, 0x3400, 0xFE00, 0x7F00};

Bytes shortWfm(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    std::vector<std::uint16_t> words;
    for (std::uint32_t i = 0; i < points; ++i)
        words.push_back(fourWords[i % 4]);
    return buildWfm(spec, words);
}

Bytes isf8()
{
    return buildIsf(isfPreamble(4, false, false), {0x12, 0x34, 0xFE, 0x7F}, false, false);
}

// The program where the other user can reach it: a copy in a folder that
// everyone may enter, since the build tree may lie below a folder that only
// its owner may enter (a checkout in a folder made by mktemp -d).
const std::string& reachableProgram()
{
    static TempDir dir;
    static const std::string program = [] {
        std::string copy = dir.file("veltrane");
        std::filesystem::copy_file(VELTRANE_BINARY, copy);
        EXPECT_EQ(0, chmod(dir.path().c_str(), 0755));
        EXPECT_EQ(0, chmod(copy.c_str(), 0755));
        return copy;
    }();
    return program;
}

// Runs the program as a user without rights to the test's files: as
// nobody when the tests run as root (root may read and write anything),
// else as the user the tests run as.
RunResult runAsAnotherUser(const TempDir& dir, const std::vector<std::string>& args)
{
    if (geteuid() != 0)
        return runProgram(dir.path(), args);
    std::vector<std::string> line = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> program = targetCommand(reachableProgram());
    line.insert(line.end(), program.begin(), program.end());
    line.insert(line.end(), args.begin(), args.end());
    return runCommand(dir.path(), "/usr/bin/setpriv", line);
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string before;
    std::string reason;
    std::string after;
};

TEST(VerboseAsAnotherUser, UnreadableInputsAndReadOnlyFolders)
{
    const std::vector<Case> cases = {
        {"an unreadable input", {"secret.wfm"}, "", "veltrane: secret.wfm: Permission denied\n",
         "Error Converting secret.wfm\n"},
        {"an unreadable ISF input", {"-l", "secret.isf"}, "", "veltrane: secret.isf: Permission denied\n",
         "Error Converting secret.isf\n"},
        {"a read-only output folder", {"locked/run.wfm"}, "Creating locked/run.isf\n",
         "veltrane: locked/run.isf: Permission denied\n", "Error Converting locked/run.wfm\n"},
        {"a read-only output folder for ISF input", {"-w", "locked/run.isf"}, "Creating2 locked/run.wfm\n",
         "veltrane: locked/run.wfm: Permission denied\n", "Error Converting locked/run.isf\n"},
        {"a read-only output folder for an export", {"--npy", "locked/run.wfm"}, "Creating locked/run.npy\n",
         "veltrane: locked/run.npy: Permission denied\n", "Error Converting locked/run.wfm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
        writeFileBytes(dir.file("secret.wfm"), shortWfm(4));
        writeFileBytes(dir.file("secret.isf"), isf8());
        ASSERT_EQ(0, chmod(dir.file("secret.wfm").c_str(), 0));
        ASSERT_EQ(0, chmod(dir.file("secret.isf").c_str(), 0));
        ASSERT_EQ(0, mkdir(dir.file("locked").c_str(), 0755));
        writeFileBytes(dir.file("locked/run.wfm"), shortWfm(4));
        writeFileBytes(dir.file("locked/run.isf"), isf8());
        // Readable by the other user whatever the umask of the tests, and
        // writable by no one: where the tests run as an ordinary user the
        // program runs as the files' owner.
        ASSERT_EQ(0, chmod(dir.file("locked/run.wfm").c_str(), 0444));
        ASSERT_EQ(0, chmod(dir.file("locked/run.isf").c_str(), 0444));
        ASSERT_EQ(0, chmod(dir.file("locked").c_str(), 0555));

        RunResult plain = runAsAnotherUser(dir, c.args);
        EXPECT_EQ(1, plain.status);
        EXPECT_EQ(c.before + c.after, plain.err);
        std::vector<std::string> verboseArgs = c.args;
        verboseArgs.push_back("--verbose");
        RunResult verbose = runAsAnotherUser(dir, verboseArgs);
        EXPECT_EQ(1, verbose.status);
        EXPECT_EQ(c.before + c.reason + c.after, verbose.err);
        EXPECT_EQ((std::vector<std::string>{"run.isf", "run.wfm"}), listDir(dir.file("locked")));
        chmod(dir.file("locked").c_str(), 0755);
    }
}

// A full disk in the middle of a batch: the output of the second file is a
// link to /dev/full. The write error ends that file only.
TEST(KeepGoingOnAFullDisk, AWriteErrorInTheMiddleEndsThatFileOnly)
{
    struct FullCase {
        const char* kind;
        const char* ext;
    };
    for (const FullCase& c : {FullCase{"-l", "csv"}, FullCase{"--npy", "npy"}, FullCase{"-r", "wav"}}) {
        SCOPED_TRACE(c.kind);
        const std::string ext = c.ext;
        TempDir dir;
        TempDir alone;
        for (const TempDir* d : {&dir, &alone}) {
            writeFileBytes(d->file("a.wfm"), shortWfm(4));
            writeFileBytes(d->file("b.wfm"), shortWfm(4));
            writeFileBytes(d->file("c.isf"), isf8());
        }
        ASSERT_EQ(0, symlink("/dev/full", dir.file("b." + ext).c_str()));
        RunResult run = runProgram(dir.path(), {c.kind, "--keep-going", "a.wfm", "b.wfm", "c.isf", "--verbose"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("Creating a." + ext + "\nCreating b." + ext + "\nveltrane: b." + ext +
                      ": No space left on device\nWrite Error on b." + ext + "\nCreating2 c." + ext + "\n",
                  run.err);
        ASSERT_EQ(0, runProgram(alone.path(), {c.kind, "a.wfm", "c.isf"}).status);
        EXPECT_EQ(readFileBytes(alone.file("a." + ext)), readFileBytes(dir.file("a." + ext)));
        EXPECT_EQ(readFileBytes(alone.file("c." + ext)), readFileBytes(dir.file("c." + ext)));

        // Without --keep-going the write error still ends the run.
        RunResult first = runProgram(dir.path(), {c.kind, "b.wfm", "c.isf"});
        EXPECT_EQ(1, first.status);
        EXPECT_EQ("Creating b." + ext + "\nWrite Error on b." + ext + "\n", first.err);
    }
}

// A file-size limit (SIGXFSZ ignored, so that the write fails with EFBIG)
// that only the middle file's output passes: an export's temporary is
// removed and the rest of the batch is converted.
TEST(KeepGoingOnAFullDisk, AFileSizeLimitInTheMiddleLeavesNoTemporary)
{
    for (const std::string kind : {"--npy", "-l"}) {
        SCOPED_TRACE(kind);
        std::string ext = kind == "--npy" ? "npy" : "csv";
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), shortWfm(4));
        writeFileBytes(dir.file("big.wfm"), shortWfm(20000));
        writeFileBytes(dir.file("c.isf"), isf8());
        RunResult run = runCommand(dir.path(), "/bin/sh",
                                   {"-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=65536 " +
                                              targetCommandText(VELTRANE_BINARY) + " \"$@\"",
                                    "sh", "--keep-going", "--verbose", kind, "a.wfm", "big.wfm", "c.isf"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("Creating a." + ext + "\nCreating big." + ext + "\nveltrane: big." + ext +
                      ": File too large\nWrite Error on big." + ext + "\nCreating2 c." + ext + "\n",
                  run.err);
        std::vector<std::string> expected = {"a." + ext, "a.wfm", "big.wfm", "c." + ext, "c.isf"};
        if (kind == "-l")
            expected.push_back("big." + ext);  // written directly: what fitted stays
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, listDir(dir.path()));
    }
}

// The summaries of --info on a full disk: the run says so and fails.
TEST(InfoOnAFullDisk, AFailedSummaryLineIsAFailure)
{
    TempDir dir;
    writeFileBytes(dir.file("a.wfm"), shortWfm(4));
    RunResult run =
        runCommand(dir.path(), "/bin/sh", {"-c", "exec " + targetCommandText(VELTRANE_BINARY) + " --info a.wfm > /dev/full"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("veltrane: standard output: No space left on device\n", run.err);
    EXPECT_EQ(std::vector<std::string>{"a.wfm"}, listDir(dir.path()));
}

// --no-clobber takes any name that exists, a symbolic link too (even one
// whose target is missing: the target is not created), and a device.
TEST(NoClobberWithLinks, ALinkAtTheOutputNameIsKept)
{
    for (const std::string kind : {"-l", "--npy"}) {
        for (const std::string target : {"missing.txt", "/dev/null", "other.txt"}) {
            SCOPED_TRACE(kind + " " + target);
            std::string out = kind == "-l" ? "a.csv" : "a.npy";
            TempDir dir;
            writeFileBytes(dir.file("a.wfm"), shortWfm(4));
            writeFileText(dir.file("other.txt"), "other");
            ASSERT_EQ(0, symlink(target.c_str(), dir.file(out).c_str()));
            std::vector<std::string> before = listDir(dir.path());
            RunResult run = runProgram(dir.path(), {"--no-clobber", kind, "a.wfm"});
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("Creating " + out + "\nveltrane: " + out + ": exists; not replaced\nError Converting a.wfm\n",
                      run.err);
            EXPECT_EQ(before, listDir(dir.path()));
            EXPECT_EQ("other", readFileText(dir.file("other.txt")));
        }
    }
}

}  // namespace
