// SPDX-License-Identifier: Apache-2.0
// Which input a file is: identities recorded from the arguments of a line,
// the input being converted, and the output open that refuses an input
// without changing a byte of it.
#include "support/harness.h"
#include "support/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/output_file.h"

namespace {

// The files of one run and one output of it.
class FileIdentityTest : public StateTest {
protected:
    void record(const std::vector<std::string>& args)
    {
        // The first slot stands for the program name, so the arguments start at index 1 as they do
        // in main. The pointers borrow from args, and no null pointer ends the array: the count
        // passed along is its only bound.
        std::vector<const char*> argv = {"veltrane"};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        files.recordInputs(static_cast<int>(argv.size()), argv.data());
    }

    std::string sameAs(const std::string& path) const
    {
        // A null result means the path is none of the inputs. It has to be caught here, since a
        // std::string can't be built from null.
        const char* input = output.inputSameAs(path);
        return input ? input : "(none)";
    }

    // Opens name as a classic form's output; out gets the stream.
    Status openDirect(const std::string& name, FilePtr& out)
    {
        Status s = output.open(name, OutputFile::Form::direct);
        // The stream is moved out whether or not the open succeeded, so after a refusal a test can
        // check that out is empty.
        out = std::move(output.stream());
        return s;
    }

    // Declared before output, which is constructed from it and so must also be destroyed first.
    RunFiles files;
    OutputFile output{files};
};

TEST_F(FileIdentityTest, NamesTheArgumentAPathReaches)
{
    TempDir dir;
    writeFileText(dir.file("a.wfm"), "a");
    writeFileText(dir.file("b.isf"), "b");
    writeFileText(dir.file("other"), "c");
    // Link targets are resolved from the link's own directory, so the bare names stay inside the
    // temporary one.
    ASSERT_EQ(0, symlink("a.wfm", dir.file("to-a").c_str()));
    ASSERT_EQ(0, symlink("to-a", dir.file("to-to-a").c_str()));
    // A hard link has no target path to follow; only the identity of the file itself can tie
    // b-link to b.isf.
    ASSERT_EQ(0, link(dir.file("b.isf").c_str(), dir.file("b-link").c_str()));
    ASSERT_EQ(0, symlink("missing", dir.file("dangling").c_str()));
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
    const std::string d = dir.path() + "/";
    // sub has to exist for sub/../b.isf to resolve. The last argument holds the path of a real
    // file but starts with a dash, so it counts as an option.
    record({"-r", d + "a.wfm", d + "missing.wfm", d + "sub/../b.isf", d + "dangling", "-" + d + "other"});

    struct Case {
        std::string path;
        std::string input;
    };
    // The expected input is the argument as it was spelled on the line, not the path asked about:
    // b.isf is reported as sub/../b.isf.
    const Case cases[] = {
        {d + "a.wfm", d + "a.wfm"},
        {d + "./a.wfm", d + "a.wfm"},
        {d + "to-a", d + "a.wfm"},
        {d + "to-to-a", d + "a.wfm"},
        {d + "b.isf", d + "sub/../b.isf"},
        {d + "b-link", d + "sub/../b.isf"},
        {d + "other", "(none)"},          // named only in an option
        {d + "missing.wfm", "(none)"},    // no file when recorded
        {d + "dangling", "(none)"},
        {d + "sub", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.input, sameAs(c.path));
    }

    // Made after the record: not an input.
    writeFileText(dir.file("missing.wfm"), "new");
    // The same path was an argument, but identities are taken when the line is recorded, and there
    // was no file then.
    EXPECT_EQ("(none)", sameAs(d + "missing.wfm"));

    files.forgetInputs();
    EXPECT_EQ("(none)", sameAs(d + "a.wfm"));
}

TEST_F(FileIdentityTest, InputBeingConvertedComesFirst)
{
    TempDir dir;
    writeFileText(dir.file("a.wfm"), "a");
    ASSERT_EQ(0, link(dir.file("a.wfm").c_str(), dir.file("again.wfm").c_str()));
    ASSERT_EQ(0, symlink("a.wfm", dir.file("a.isf").c_str()));
    record({dir.file("again.wfm")});
    FilePtr in(std::fopen(dir.file("a.wfm").c_str(), "rb"));
    ASSERT_TRUE(in);
    // All three names reach one file. The open stream supplies the identity and the bare name is
    // just what gets reported, so a.wfm comes back instead of the recorded again.wfm.
    output.noteInput("a.wfm", in.get());
    EXPECT_EQ("a.wfm", sameAs(dir.file("a.isf")));
    // With a null stream no input is being converted, and the answer falls back to the recorded
    // argument.
    output.noteInput("x.wfm", nullptr);
    EXPECT_EQ(dir.file("again.wfm"), sameAs(dir.file("a.isf")));
}

TEST_F(FileIdentityTest, RefusedOutputIsLeftAsItWas)
{
    TempDir dir;
    const std::string text(100000, 'x');
    writeFileText(dir.file("a.wfm"), text);
    ASSERT_EQ(0, symlink("a.wfm", dir.file("a.isf").c_str()));
    record({dir.file("a.wfm")});
    FilePtr out;
    Status status = openDirect(dir.file("a.isf"), out);
    EXPECT_TRUE(!status.ok() && !status.saidAll);
    EXPECT_EQ(Status::Kind::isInput, status.kind);
    EXPECT_FALSE(out);
    EXPECT_EQ("veltrane: " + dir.file("a.isf") + ": is the input " + dir.file("a.wfm") + "; not written\n",
              classicLine(status));
    // Opening a.isf for writing would have followed the link and emptied a.wfm, so the text is
    // read back from the input itself.
    EXPECT_EQ(text, readFileText(dir.file("a.wfm")));
}

TEST_F(FileIdentityTest, OutputIsEmptiedOrCreated)
{
    TempDir dir;
    // Longer than the two bytes written below, so any old content left behind would show.
    writeFileText(dir.file("old.isf"), std::string(5000, 'x'));
    for (const std::string& name : {dir.file("old.isf"), dir.file("new.isf")}) {
        SCOPED_TRACE(name);
        FilePtr out;
        ASSERT_TRUE(openDirect(name, out).ok());
        ASSERT_TRUE(out);
        std::fputs("ok", out.get());
        // Closing the stream flushes it; until then "ok" may still sit in the buffer.
        out.reset();
        EXPECT_EQ("ok", readFileText(name));
    }
    FilePtr out;
    // For a failed open, error holds the errno value: EISDIR for a directory, ENOENT for a missing
    // parent.
    EXPECT_EQ(EISDIR, openDirect(dir.path(), out).error);
    EXPECT_FALSE(out);
    EXPECT_EQ(ENOENT, openDirect(dir.file("no/such.isf"), out).error);
}

// A conversion called on its own, with no line recorded: the input it opened
// is still known.
TEST_F(FileIdentityTest, ConversionRefusesItsOwnInputWithoutARecordedLine)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(8);
    const Bytes wfm = buildWfm(spec, std::vector<std::uint16_t>(8, 0x1200));
    writeFileBytes(dir.file("a.wfm"), wfm);
    // The conversion of a.wfm writes to a.isf, which here leads straight back to its input.
    ASSERT_EQ(0, symlink("a.wfm", dir.file("a.isf").c_str()));
    const std::string input = dir.file("a.wfm");
    std::string err;
    Status status = convertedInProcess(ConversionSettings{}, input, err, InputKind::wfm);
    EXPECT_TRUE(!status.ok() && !status.saidAll);
    EXPECT_EQ(Status::Kind::isInput, status.kind);
    // The "Creating" line is printed before the open is tried, so it precedes the refusal.
    EXPECT_EQ("Creating " + dir.file("a.isf") + "\nveltrane: " + dir.file("a.isf") + ": is the input " + input +
                  "; not written\n",
              err);
    EXPECT_EQ(asText(wfm), asText(readFileBytes(input)));
}

}  // namespace
