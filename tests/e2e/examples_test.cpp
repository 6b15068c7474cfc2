// SPDX-License-Identifier: Apache-2.0
// The bundled examples are exactly what the generator makes, and the commands
// that the README and docs/classic.md show print what they show.
#include "support/harness.h"

#include <sys/stat.h>

TEST(Examples, AreWhatTheGeneratorMakes)
{
    TempDir dir;
    RunResult gen = runCommand(dir.path(), WFMGEN_BINARY, {"examples", dir.path()});
    ASSERT_EQ(0, gen.status) << gen.err;
    std::vector<std::string> names = listDir(dir.path());
    EXPECT_EQ((std::vector<std::string>{"burst.wf1", "capture.isf", "sine.wfm"}), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readFileBytes(dir.file(name)), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/" + name));
    }
}

TEST(Examples, SineConvertsToIsf)
{
    TempDir dir;
    writeFileBytes(dir.file("sine.wfm"), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sine.wfm"));
    RunResult run = runProgram(dir.path(), {"-i", "sine.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("sine.wfm:\n"
              "Ch1, DC coupling, 100mVolts/div, 10ms/div, 500 points, Sample mode\n"
              "Creating sine.isf\n",
              run.err);
    std::string isf = readFileText(dir.file("sine.isf"));
    const std::string preamble =
        ":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR LSB;CH1:WFID \"Ch1, DC coupling, 100mVolts/div, "
        "10ms/div, 500 points, Sample mode\";NR_PT 500;PT_FMT Y;XUNIT \"s\";XINCR 0.0002;PT_OFF 250;"
        "YUNIT \"Volts\";YMULT 0.004;YOFF 0;YZERO 0;:CURVE #3500";
    ASSERT_EQ(preamble.size() + 500, isf.size());
    EXPECT_EQ(preamble, isf.substr(0, preamble.size()));
}

// Every "$ veltrane ..." example of the README and of the page on the classic
// command line, run on copies of the bundled examples (beside it and in
// examples/), broken.wfm (a file of text) and zero.wfm (a capture whose
// sample interval is 0 s), prints the lines the page shows under it, until a
// blank line or the next command. The sigrok session kind only where the
// build has its writer.
TEST(Examples, TheDocumentedCommandsPrintWhatThePagesShow)
{
    for (const char* page : {"README.md", "docs/classic.md"}) {
        SCOPED_TRACE(page);
        std::string text = readFileText(std::string(VELTRANE_SOURCE_DIR) + "/" + page);
        const std::string prompt = "    $ veltrane ";
        std::size_t commands = 0;
        for (std::size_t at = text.find(prompt); at != std::string::npos; at = text.find(prompt, at + 1)) {
            std::size_t lineEnd = text.find('\n', at);
            std::string command = text.substr(at + prompt.size(), lineEnd - at - prompt.size());
            SCOPED_TRACE(command);
            std::string expected;
            for (std::size_t line = lineEnd + 1; line < text.size();) {
                std::size_t end = text.find('\n', line);
                std::string shown = text.substr(line, end - line);
                if (shown.rfind("    ", 0) != 0 || shown.rfind("    $ ", 0) == 0)
                    break;
                expected += shown.substr(4) + "\n";
                line = end + 1;
            }
            std::vector<std::string> args;
            for (std::size_t word = 0; word < command.size();) {
                std::size_t space = command.find(' ', word);
                if (space == std::string::npos)
                    space = command.size();
                args.push_back(command.substr(word, space - word));
                word = space + 1;
            }
            bool sigrok = false;
            for (std::size_t i = 0; i < args.size(); ++i)
                sigrok = sigrok || args[i] == "--sigrok" || (args[i] == "-t" && i + 1 < args.size() && args[i + 1] == "sr");
            if (!VELTRANE_SIGROK_BUILT && sigrok)
                continue;
            TempDir dir;
            ASSERT_EQ(0, mkdir(dir.file("examples").c_str(), 0755));
            for (const char* name : {"sine.wfm", "burst.wf1", "capture.isf"}) {
                Bytes bytes = readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/" + name);
                writeFileBytes(dir.file(name), bytes);
                writeFileBytes(dir.file(std::string("examples/") + name), bytes);
            }
            writeFileText(dir.file("broken.wfm"), "hi\n");
            WfmSpec zero;
            zero.header = exampleHeader(4);
            zero.header.horzScalePerPoint = 0.0;
            writeFileBytes(dir.file("zero.wfm"), buildWfm(zero, {0, 1, 2, 3}));
            RunResult run = runProgram(dir.path(), args);
            EXPECT_EQ(expected, run.out + run.err);
            ++commands;
        }
        EXPECT_NE(0u, commands);
    }
}
