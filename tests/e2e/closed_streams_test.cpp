// SPDX-License-Identifier: Apache-2.0
// Runs that start with some of the standard descriptors 0, 1 and 2 closed
// (`<&-`, `>&-`, `2>&-`). No file that the program opens takes the place of
// a closed one, so the header dump and the messages never land in an
// output: every output holds what a run with all three open writes, and a
// write to a closed stream fails as it does while the stream stays closed
// (standard output: "veltrane: standard output: Bad file descriptor" and
// status 1; standard error: the message is lost).
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/arguments.h"
#include "support/child_process.h"
#include "support/harness.h"

namespace {

std::string closedNames(const std::vector<int>& closed)
{
    std::string names;
    for (int fd : closed)
        names += " " + std::to_string(fd) + ">&-";
    return names;
}

TEST(ClosedStandardStreams, NoOutputTakesTheirPlace)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<int> closed;
        const char* output;  // nullptr: the run writes no file
        int status;
        std::string err;  // what standard error holds, when it is open
    };
    const std::string badDescriptor = std::string("veltrane: standard output: ") + std::strerror(EBADF) + "\n";
    const Case cases[] = {
        // The header dump of an ISF file, written while the output is open.
        {{"-~", "-l", "run.isf"}, {0, 1}, "run.csv", 1, "Creating2 run.csv\n" + badDescriptor},
        {{"-~", "-l", "run.isf"}, {0, 1, 2}, "run.csv", 1, ""},
        // An export kind's temporary.
        {{"--npy", "-~", "run.isf"}, {0, 1}, "run.npy", 1, "Creating2 run.npy\n" + badDescriptor},
        // A bad checksum's message, written while the output is open.
        {{"-l", "bad.wfm"}, {0, 2}, "bad.csv", 0, ""},
        {{"--npy", "bad.wfm"}, {0, 2}, "bad.npy", 0, ""},
        // Nothing but the summary on standard output.
        {{"--info", "run.wfm"}, {1}, nullptr, 1, badDescriptor},
    };

    WfmSpec spec;
    spec.header = exampleHeader(500);
    const Bytes wfm = buildWfm(spec, sineSamples(500, false));
    spec.corruptChecksum = true;
    const Bytes bad = buildWfm(spec, sineSamples(500, false));
    const Bytes isf = buildIsf(isfPreamble(500, false, false), sineSamples(500, true), false, false);
    auto inputsIn = [&](const TempDir& dir) {
        writeFileBytes(dir.file("run.wfm"), wfm);
        writeFileBytes(dir.file("bad.wfm"), bad);
        writeFileBytes(dir.file("run.isf"), isf);
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args) + closedNames(c.closed));
        TempDir reference;
        inputsIn(reference);
        RunResult open = runProgram(reference.path(), c.args);
        ASSERT_EQ(0, open.status) << open.err;

        TempDir dir;
        inputsIn(dir);
        ChildSetup setup;
        setup.closedDescriptors = c.closed;
        RunResult run = runProgramWith(dir.path(), c.args, setup);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(listDir(reference.path()), listDir(dir.path()));
        if (c.output != nullptr) {
            EXPECT_EQ(asText(readFileBytes(reference.file(c.output))), asText(readFileBytes(dir.file(c.output))));
        }
    }
}

}  // namespace
