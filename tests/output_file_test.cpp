// SPDX-License-Identifier: Apache-2.0
// The output file of a conversion and the files of its run: refusals as
// returned statuses (nothing printed), the temporary of an output written
// whole, and conversions that each hold their own state, on one thread or
// on several at once.
#include "support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/output_file.h"

namespace {

using Form = OutputFile::Form;

// The names in dir that a temporary of the program has.
std::vector<std::string> temporariesIn(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : listDir(dir)) {
        if (name.rfind(".veltrane-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

TEST(OutputFile, RefusalsAreReturnedWithTheirMessage)
{
    TempDir dir;
    const std::string input = dir.file("a.wfm");
    writeFileText(input, "the input");
    ASSERT_EQ(0, link(input.c_str(), dir.file("again.npy").c_str()));
    writeFileText(dir.file("old.npy"), "old");
    const std::string notWritten = "; not written\n";

    struct Case {
        const char* what;
        std::string output;
        Form form;
        bool noClobber;
        std::string message;
    };
    const Case cases[] = {
        {"the input, direct", input, Form::direct, false,
         "veltrane: " + input + ": is the input " + input + notWritten},
        {"the input, whole", input, Form::whole, false, "veltrane: " + input + ": is the input " + input + notWritten},
        {"a hard link to it, direct", dir.file("again.npy"), Form::direct, false,
         "veltrane: " + dir.file("again.npy") + ": is the input " + input + notWritten},
        {"a hard link to it, whole", dir.file("again.npy"), Form::whole, false,
         "veltrane: " + dir.file("again.npy") + ": is the input " + input + notWritten},
        {"an existing file, direct, no clobber", dir.file("old.npy"), Form::direct, true,
         "veltrane: " + dir.file("old.npy") + ": exists; not replaced\n"},
        {"an existing file, whole, no clobber", dir.file("old.npy"), Form::whole, true,
         "veltrane: " + dir.file("old.npy") + ": exists; not replaced\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFiles run;
        run.noClobber = c.noClobber;
        OutputFile output(run);
        FilePtr in(std::fopen(input.c_str(), "rb"));
        ASSERT_TRUE(in);
        output.noteInput(input.c_str(), in.get());
        Status s = output.open(c.output, c.form);
        EXPECT_TRUE(!s.ok() && !s.saidAll);
        EXPECT_EQ(EEXIST, shownError(s));
        EXPECT_EQ(c.output, s.name);
        EXPECT_EQ(c.message, classicLine(s));
        EXPECT_FALSE(output.stream());
        EXPECT_FALSE(output.pending());
    }
    EXPECT_EQ("the input", readFileText(input));
    EXPECT_EQ("old", readFileText(dir.file("old.npy")));
    EXPECT_EQ(sortedNames({"a.wfm", "again.npy", "old.npy"}), listDir(dir.path()));
}

// The state is the objects' own: the input of one conversion, or the
// arguments recorded by one run, are no inputs to another.
TEST(OutputFile, EachConversionKnowsOnlyItsOwnInputs)
{
    TempDir dir;
    const std::string a = dir.file("a.wfm");
    const std::string b = dir.file("b.wfm");
    writeFileText(a, "a");
    writeFileText(b, "b");
    FilePtr inA(std::fopen(a.c_str(), "rb"));
    ASSERT_TRUE(inA);

    RunFiles first;
    RunFiles second;
    const char* argv[] = {"veltrane", "--npy", b.c_str()};
    first.recordInputs(3, argv);
    OutputFile converting(first);
    converting.noteInput(a.c_str(), inA.get());
    OutputFile other(second);

    ASSERT_NE(nullptr, converting.inputSameAs(a));
    EXPECT_EQ(a, converting.inputSameAs(a));
    ASSERT_NE(nullptr, converting.inputSameAs(b));
    EXPECT_EQ(b, converting.inputSameAs(b));
    EXPECT_EQ(nullptr, other.inputSameAs(a));
    EXPECT_EQ(nullptr, other.inputSameAs(b));
    EXPECT_TRUE(other.refuseInput(a).ok());

    converting.forgetInput();
    EXPECT_EQ(nullptr, converting.inputSameAs(a));
    first.forgetInputs();
    EXPECT_EQ(nullptr, converting.inputSameAs(b));
}

// Written whole: the output's name shows nothing until close (nor does
// the folder where the temporary has no name), and a discarded or
// abandoned output leaves the old file as it was.
TEST(OutputFile, WholeOutputAppearsOnlyAtTheClose)
{
    enum class End { close, discard, destroy };
    for (End end : {End::close, End::discard, End::destroy}) {
        SCOPED_TRACE(static_cast<int>(end));
        TempDir dir;
        const std::string name = dir.file("out.json");
        writeFileText(name, "old contents");
        RunFiles run;
        {
            OutputFile output(run);
            ASSERT_TRUE(output.open(name, Form::whole).ok());
            ASSERT_TRUE(output.stream());
            EXPECT_TRUE(output.pending());
            std::fputs("new", output.stream().get());
            std::fflush(output.stream().get());
            EXPECT_EQ(unnamedFilesIn(dir.path()) ? 0u : 1u, temporariesIn(dir.path()).size());
            EXPECT_EQ("old contents", readFileText(name));
            if (end == End::close)
                EXPECT_TRUE(output.close().ok());
            else if (end == End::discard)
                output.discard();
        }
        EXPECT_EQ(end == End::close ? "new" : "old contents", readFileText(name));
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
    }
}

// A file that appears under the name while the output is written is kept
// with --no-clobber, and the output fails.
TEST(OutputFile, NoClobberKeepsAFileThatAppearedMeanwhile)
{
    TempDir dir;
    const std::string name = dir.file("out.npy");
    RunFiles run;
    run.noClobber = true;
    OutputFile output(run);
    ASSERT_TRUE(output.open(name, Form::whole).ok());
    std::fputs("ours", output.stream().get());
    writeFileText(name, "theirs");
    Status s = output.close();
    EXPECT_TRUE(!s.ok() && s.saidAll);
    EXPECT_EQ("veltrane: " + name + ": exists; not replaced\n", classicLine(s));
    EXPECT_EQ("theirs", readFileText(name));
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Where the system makes files without a name, an output, new or replacing
// a file, leaves nothing in its folder until it is whole, and nothing at
// all when it is not committed; a file that
// takes its name meanwhile is kept with no clobbering (and named as the
// input it is), replaced otherwise; a new output gets 0666 less the umask,
// one that replaces a file that was there at the open keeps its bits.
TEST(OutputFile, UnnamedTemporaryTakesItsNameOnlyWhenWhole)
{
    TempDir probe;
    if (!unnamedFilesIn(probe.path()))
        GTEST_SKIP() << "no files without a name here";
    enum class Meanwhile { nothing, file, inputLink };
    enum class End { close, discard, destroy };
    struct Case {
        const char* what;
        bool existing;  // a file of mode 0640 is there before
        Meanwhile meanwhile;
        bool noClobber;
        End end;
        std::string contents;  // of the name at the end
        unsigned mode;
        std::string message;   // of the close, "" for success
        bool nameFree = false;  // the name is taken to be free without a look
    };
    const mode_t mask = 027;
    const std::string notReplaced = ": exists; not replaced\n";
    const Case cases[] = {
        {"new, closed", false, Meanwhile::nothing, false, End::close, "ours", 0640, ""},
        {"new, no clobber, closed", false, Meanwhile::nothing, true, End::close, "ours", 0640, ""},
        {"new, discarded", false, Meanwhile::nothing, false, End::discard, "", 0, ""},
        {"new, destroyed", false, Meanwhile::nothing, false, End::destroy, "", 0, ""},
        {"appeared, no clobber", false, Meanwhile::file, true, End::close, "theirs", 0600, notReplaced},
        {"appeared, replaced", false, Meanwhile::file, false, End::close, "ours", 0640, ""},
        {"input linked meanwhile, no clobber", false, Meanwhile::inputLink, true, End::close, "input", 0600,
         ": is the input "},
        {"existing, replaced", true, Meanwhile::nothing, false, End::close, "ours", 0640, ""},
        // Taken as free, the name is looked at only when the output takes it.
        {"taken as free but there, no clobber", true, Meanwhile::nothing, true, End::close, "old", 0640, notReplaced,
         true},
        {"taken as free but there, replaced", true, Meanwhile::nothing, false, End::close, "ours", 0640, "", true},
        {"taken as free, appeared, no clobber", false, Meanwhile::file, true, End::close, "theirs", 0600, notReplaced,
         true},
    };
    const mode_t previousMask = umask(mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string input = dir.file("in.wfm");
        writeFileText(input, "input");
        ASSERT_EQ(0, chmod(input.c_str(), 0600));
        const std::string name = dir.file("out.csv");
        if (c.existing) {
            writeFileText(name, "old");
            ASSERT_EQ(0, chmod(name.c_str(), 0640));
        }
        RunFiles run;
        run.noClobber = c.noClobber;
        run.recordInput(input);
        Status s = Status::success();
        {
            OutputFile output(run);
            if (c.nameFree)
                output.takeNameAsFree();
            ASSERT_TRUE(output.open(name, Form::whole).ok());
            EXPECT_TRUE(output.pending());
            std::fputs("ours", output.stream().get());
            std::fflush(output.stream().get());
            EXPECT_EQ(std::vector<std::string>{}, temporariesIn(dir.path())) << "a name appeared before the close";
            if (c.meanwhile == Meanwhile::file) {
                writeFileText(name, "theirs");
                ASSERT_EQ(0, chmod(name.c_str(), 0600));
            } else if (c.meanwhile == Meanwhile::inputLink) {
                ASSERT_EQ(0, link(input.c_str(), name.c_str()));
            }
            if (c.end == End::close)
                s = output.close();
            else if (c.end == End::discard)
                output.discard();
        }
        if (c.message.empty()) {
            EXPECT_TRUE(s.ok()) << classicLine(s) << s.reason;
        } else {
            EXPECT_TRUE(!s.ok() && s.saidAll);
            EXPECT_EQ(0u, classicLine(s).rfind("veltrane: " + name + c.message, 0)) << classicLine(s);
        }
        if (c.contents.empty()) {
            EXPECT_EQ(std::vector<std::string>{"in.wfm"}, listDir(dir.path()));
            continue;
        }
        EXPECT_EQ(sortedNames({"in.wfm", "out.csv"}), listDir(dir.path()));
        EXPECT_EQ(c.contents, readFileText(name));
        struct stat st;
        ASSERT_EQ(0, stat(name.c_str(), &st));
        EXPECT_EQ(c.mode, static_cast<unsigned>(st.st_mode & 07777));
        EXPECT_EQ("input", readFileText(input));
    }
    umask(previousMask);
}

// Conversions on several threads at once each write, and put in place,
// their own output through their own temporary.
TEST(OutputFile, ThreadsCommitTheirOwnTemporaries)
{
    TempDir dir;
    RunFiles run;
    constexpr int count = 8;
    std::vector<Status> results(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            OutputFile output(run);
            const std::string name = dir.file("out" + std::to_string(i) + ".npy");
            Status s = output.open(name, Form::whole);
            if (s.ok()) {
                for (int line = 0; line < 1000; ++line)
                    std::fprintf(output.stream().get(), "%d %d\n", i, line);
                s = i % 2 == 0 ? output.close() : Status::success();
            }
            results[static_cast<std::size_t>(i)] = s;  // odd ones are discarded by the destructor
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[static_cast<std::size_t>(i)].ok()) << results[static_cast<std::size_t>(i)].reason;
        if (i % 2 != 0)
            continue;
        const std::string name = "out" + std::to_string(i) + ".npy";
        expected.push_back(name);
        std::string text;
        for (int line = 0; line < 1000; ++line)
            text += std::to_string(i) + " " + std::to_string(line) + "\n";
        EXPECT_EQ(text, readFileText(dir.file(name)));
    }
    EXPECT_EQ(sortedNames(expected), listDir(dir.path()));
}

TEST(OutputFile, DirectOutputIsEmptiedAndFailuresGiveTheErrorsText)
{
    TempDir dir;
    writeFileText(dir.file("old.isf"), std::string(5000, 'x'));
    RunFiles run;
    OutputFile output(run);
    for (const std::string& name : {dir.file("old.isf"), dir.file("new.isf")}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(output.open(name, Form::direct).ok());
        EXPECT_FALSE(output.pending());
        std::fputs("ok", output.stream().get());
        EXPECT_TRUE(output.close().ok());
        EXPECT_EQ("ok", readFileText(name));
    }
    struct Case {
        std::string name;
        int error;
    };
    const Case failures[] = {{dir.path(), EISDIR}, {dir.file("no/such.isf"), ENOENT}};
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        Status s = output.open(c.name, Form::direct);
        EXPECT_TRUE(!s.ok() && !s.saidAll);
        EXPECT_EQ(c.error, s.error);
        EXPECT_EQ(std::strerror(c.error), s.reason);
        EXPECT_TRUE(classicLine(s).empty());
    }
}

#ifndef _WIN32

TEST(OutputFile, WriteErrorAtTheCloseEndsTheFile)
{
    RunFiles run;
    for (Form form : {Form::direct, Form::whole}) {
        OutputFile output(run);
        ASSERT_TRUE(output.open("/dev/full", form).ok());
        EXPECT_FALSE(output.pending());  // a device is written as it is
        std::fputs("x", output.stream().get());
        Status s = output.close();
        EXPECT_TRUE(!s.ok() && s.saidAll);
        EXPECT_EQ(ENOSPC, s.error);
        EXPECT_EQ("Write Error on /dev/full\n", classicLine(s));
        EXPECT_EQ(std::strerror(ENOSPC), s.reason);
    }
}

TEST(OutputFile, WholeOutputModes)
{
    TempDir dir;
    mode_t mask = umask(022);
    RunFiles run;
    struct Case {
        const char* name;
        int existingMode;  // -1: no file before
        unsigned mode;
    };
    const Case cases[] = {{"new.npy", -1, 0644}, {"kept.npy", 0600, 0600}, {"group.npy", 0664, 0664}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.file(c.name);
        if (c.existingMode >= 0) {
            writeFileText(name, "old");
            ASSERT_EQ(0, chmod(name.c_str(), static_cast<mode_t>(c.existingMode)));
        }
        OutputFile output(run);
        ASSERT_TRUE(output.open(name, Form::whole).ok());
        EXPECT_TRUE(output.close().ok());
        EXPECT_EQ(c.mode, fileMode(name));
    }
    umask(mask);
}

// The temporary is made beside the file that a link names, and replaces
// that file; the link stays.
TEST(OutputFile, WholeOutputThroughALinkReplacesItsTarget)
{
    TempDir dir;
    makeDirectory(dir.file("sub"));
    writeFileText(dir.file("sub/real.svg"), "old");
    ASSERT_EQ(0, symlink("sub/real.svg", dir.file("out.svg").c_str()));
    RunFiles run;
    OutputFile output(run);
    ASSERT_TRUE(output.open(dir.file("out.svg"), Form::whole).ok());
    EXPECT_EQ(unnamedFilesIn(dir.path()) ? 0u : 1u, temporariesIn(dir.file("sub")).size());
    std::fputs("new", output.stream().get());
    ASSERT_TRUE(output.close().ok());
    struct stat st;
    ASSERT_EQ(0, lstat(dir.file("out.svg").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("new", readFileText(dir.file("sub/real.svg")));
    EXPECT_EQ(sortedNames({"real.svg"}), listDir(dir.file("sub")));
}

// A link to the input made while the output was written is not followed:
// the temporary goes, the input stays.
TEST(OutputFile, LinkToTheInputMadeMeanwhileIsRefusedAtTheClose)
{
    TempDir dir;
    const std::string input = dir.file("a.wfm");
    writeFileText(input, "input");
    const std::string name = dir.file("a.npy");
    RunFiles run;
    const char* argv[] = {"veltrane", input.c_str()};
    run.recordInputs(2, argv);
    OutputFile output(run);
    ASSERT_TRUE(output.open(name, Form::whole).ok());
    std::fputs("output", output.stream().get());
    ASSERT_EQ(0, symlink("a.wfm", name.c_str()));
    Status s = output.close();
    EXPECT_TRUE(!s.ok() && s.saidAll);
    EXPECT_EQ("veltrane: " + name + ": is the input " + input + "; not written\n", classicLine(s));
    EXPECT_EQ("input", readFileText(input));
    EXPECT_EQ(sortedNames({"a.npy", "a.wfm"}), listDir(dir.path()));
}

#endif

}  // namespace
