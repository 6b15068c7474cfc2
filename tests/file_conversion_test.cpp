// SPDX-License-Identifier: Apache-2.0
// One input of the convert command line into one output: the input's kind
// from its first bytes whatever its name, an existing output kept (the job
// skipped) or replaced when forced, a cut input leaving nothing behind, and
// the failures in the words --verbose uses.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/file_conversion.h"
#include "core/waveform_calls.h"
#include "support/harness.h"
#include "waveform_files.h"

namespace {

// Builds a capture of the given number of points in memory. The same arguments must give the same
// bytes on every call, because the tests rebuild the capture to check that a file on disk is
// unchanged. With corrupt set, only the checksum flag in the spec differs; header and samples stay
// the same.
Bytes shortFile(std::uint32_t points, bool corrupt = false)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    spec.corruptChecksum = corrupt;
    return buildWfm(spec, sineSamples(points, false));
}

Bytes isfFile(std::uint32_t points)
{
    return buildIsf(isfPreamble(points, false, false), sineSamples(points, true), false, false);
}

// The kind must be one that outputKindNamed knows, since its result is dereferenced at once. An
// empty string from planKind means success. EXPECT is used because ASSERT can't return from a
// function that yields a value, so a failed plan is reported but still handed back.
KindPlan planOf(const char* kind)
{
    KindPlan plan;
    EXPECT_EQ(planKind(*outputKindNamed(kind), FormOptions{}, plan), "");
    return plan;
}

TEST(SniffWaveformKind, TellsTheKindFromTheFirstBytes)
{
    TempDir dir;
    WfmSpec colon;
    colon.header = exampleHeader(20);
    colon.colon = true;
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        InputKind kind;
        std::string reason;
    };
    // Names and contents disagree on purpose: ISF bytes sit in capture.wfm and a binary waveform
    // in short.txt. The reason quotes at most 16 bytes, with unprintable ones escaped: "hello,
    // world" is 12, then the newline, the \x01 byte, a space and "a". The 11 bytes of "LLWFX
    // #1234" are quoted whole. In rows that fail, the kind is only a filler and isn't compared.
    const std::vector<Case> cases = {
        {"short.txt", shortFile(20), true, InputKind::wfm, ""},
        {"colon", buildWfm(colon, sineSamples(20, false)), true, InputKind::wfm, ""},
        {"capture.wfm", isfFile(20), true, InputKind::isf, ""},
        {"notes.wfm", textBytes("hello, world\n\x01 and more"), false, InputKind::wfm,
         "not a waveform file: it begins with \"hello, world\\n\\x01 a\""},
        {"empty.isf", Bytes{}, false, InputKind::wfm, "not a waveform file: it is empty"},
        {"LLWFX.wfm", textBytes("LLWFX #1234"), false, InputKind::wfm,
         "not a waveform file: it begins with \"LLWFX #1234\""},
    };
    for (const Case& c : cases) {
        writeFileBytes(dir.file(c.name), c.bytes);
        // Set afresh for each case, so a kind found in one file can't carry over to the next.
        InputKind kind = InputKind::wfm;
        Status s = sniffWaveformKind(dir.file(c.name), kind);
        EXPECT_EQ(s.ok(), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(kind, c.kind) << c.name;
        else
            EXPECT_EQ(s.reason, c.reason) << c.name;
    }
    InputKind kind = InputKind::wfm;
    // A file that can't be opened is reported through errno and its path, unlike the rows above,
    // which are judged by their reason text.
    Status missing = sniffWaveformKind(dir.file("missing.wfm"), kind);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.name, dir.file("missing.wfm"));
}

TEST(ConvertFile, WritesTheKindAndKeepsOrReplacesAnExistingOutput)
{
    TempDir dir;
    writeFileBytes(dir.file("run.bin"), shortFile(300));
    // The classic -l lines of the same input, after the header line.
    writeFileBytes(dir.file("run.wfm"), shortFile(300));
    // The expected text comes from a direct convertWaveform call, so the test compares two routes
    // through the converter and holds no sample values of its own.
    ConversionSettings lines;
    applyOption("-l", lines);
    SilentMessages quiet;
    ASSERT_TRUE(convertWaveform(dir.file("run.wfm"), dir.file("classic.csv"), lines, quiet).ok());
    const std::string expected = "Time (s),Ch1 (Volts)\r\n" + readFileText(dir.file("classic.csv"));

    RunFiles run;
    const KindPlan csv = planOf("csv");
    FileOutcome made = convertFile({dir.file("run.bin"), dir.file("out.csv")}, csv, false, run);
    EXPECT_EQ(made.what, FileOutcome::What::converted) << made.reason;
    EXPECT_FALSE(made.badChecksum);
    EXPECT_EQ(readFileText(dir.file("out.csv")), expected);

    // This text can't come from a conversion, so reading the file back shows whether it was left
    // alone or replaced.
    writeFileText(dir.file("out.csv"), "kept\n");
    FileOutcome skipped = convertFile({dir.file("run.bin"), dir.file("out.csv")}, csv, false, run);
    EXPECT_EQ(skipped.what, FileOutcome::What::skipped);
    // A skipped job names the output that was in the way, whereas the cut input below is named
    // itself.
    EXPECT_EQ(skipped.name, dir.file("out.csv"));
    EXPECT_EQ(readFileText(dir.file("out.csv")), "kept\n");

    FileOutcome forced = convertFile({dir.file("run.bin"), dir.file("out.csv")}, csv, true, run);
    EXPECT_EQ(forced.what, FileOutcome::What::converted);
    EXPECT_EQ(readFileText(dir.file("out.csv")), expected);

    // Neither the header line's absence nor another kind changes what is
    // kept: a device is written as it is, never "existing".
    FileOutcome device = convertFile({dir.file("run.bin"), "/dev/null"}, planOf("npy"), false, run);
    EXPECT_EQ(device.what, FileOutcome::What::converted) << device.reason;
}

TEST(ConvertFile, FailuresLeaveNoOutputAndSayWhy)
{
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), shortFile(300));
    Bytes cut = shortFile(300);
    // Half the bytes are dropped, so the data stops before the 300 points are complete.
    cut.resize(cut.size() / 2);
    writeFileBytes(dir.file("cut.wfm"), cut);
    writeFileBytes(dir.file("bad.wfm"), shortFile(300, true));
    writeFileText(dir.file("kept.csv"), "kept\n");
    RunFiles run;
    // Recorded up front so that a later job writing onto this path is refused, even though that
    // job reads a different file.
    run.recordInput(dir.file("run.wfm"));

    // Forcing gets the job past the existing output, so it is the failed read that must leave the
    // old contents in place.
    FileOutcome cutOutcome = convertFile({dir.file("cut.wfm"), dir.file("kept.csv")}, planOf("csv"), true, run);
    EXPECT_EQ(cutOutcome.what, FileOutcome::What::failed);
    EXPECT_EQ(cutOutcome.name, dir.file("cut.wfm"));
    EXPECT_NE(cutOutcome.reason.find("ends"), std::string::npos) << cutOutcome.reason;
    EXPECT_EQ(readFileText(dir.file("kept.csv")), "kept\n");
    // The exact listing also catches a leftover temporary file, which checking kept.csv alone
    // would miss.
    EXPECT_EQ(listDir(dir.path()), sortedNames({"bad.wfm", "cut.wfm", "kept.csv", "run.wfm"}));

    FileOutcome again = convertFile({dir.file("run.wfm"), dir.file("again.wfm")}, planOf("wfm"), true, run);
    EXPECT_EQ(again.what, FileOutcome::What::failed);
    EXPECT_EQ(again.reason, "a binary waveform file is not converted into one again");

    // Forcing doesn't override the protection of inputs; the failure names the output path, and
    // the bytes there must stay as they were.
    FileOutcome ontoInput = convertFile({dir.file("bad.wfm"), dir.file("run.wfm")}, planOf("npy"), true, run);
    EXPECT_EQ(ontoInput.what, FileOutcome::What::failed);
    EXPECT_EQ(ontoInput.name, dir.file("run.wfm"));
    EXPECT_EQ(ontoInput.reason, "is the input " + dir.file("run.wfm") + "; not written");
    EXPECT_EQ(readFileBytes(dir.file("run.wfm")), shortFile(300));

    // A wrong checksum is a warning: the output is still made and the flag carries the news to the
    // caller. No force is needed because bad.npy doesn't exist yet.
    FileOutcome warned = convertFile({dir.file("bad.wfm"), dir.file("bad.npy")}, planOf("npy"), false, run);
    EXPECT_EQ(warned.what, FileOutcome::What::converted);
    EXPECT_TRUE(warned.badChecksum);
}

}  // namespace
