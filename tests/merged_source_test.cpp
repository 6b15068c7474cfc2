// SPDX-License-Identifier: Apache-2.0
// The names of a merged record's channels: the sources, and where inputs
// share one, the file names without their extensions, then numbers; and
// what the merged source tells the writers of each channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/merged_source.h"
#include "support/harness.h"

namespace {

TEST(MergedChannelNames, SourcesThenFileNamesThenNumbers)
{
    struct Case {
        std::vector<std::string> sources;
        std::vector<std::string> paths;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {{"Ch1", "Ch2"}, {"a.wfm", "b.wfm"}, {"Ch1", "Ch2"}},
        {{"Ch1", "Ch1", "Math1"}, {"d/run1.wfm", "run2.WF1", "m.isf"}, {"Ch1 (run1)", "Ch1 (run2)", "Math1"}},
        // The last extension goes; a name that is only an extension stays.
        {{"Ref3", "Ref3", "Ref3"}, {"x/a.b.wfm", ".wfm", "-"}, {"Ref3 (a.b)", "Ref3 (.wfm)", "Ref3 (-)"}},
        {{"Ch1", "Ch1", "Ch1", "Ch2"},
         {"d1/run.wfm", "d2/run.wfm", "d3/run.isf", "run.wfm"},
         {"Ch1 (run)", "Ch1 (run) 2", "Ch1 (run) 3", "Ch2"}},
        // A number is added to the later ones only, and to both sources.
        {{"Ch1", "Ch2", "Ch1", "Ch2"},
         {"a/s.wfm", "a/s.wfm", "b/s.wfm", "b/s.wfm"},
         {"Ch1 (s)", "Ch2 (s)", "Ch1 (s) 2", "Ch2 (s) 2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, mergedChannelNames(c.sources, c.paths)) << c.paths[0];
}

// Each channel as its own source reads it (kind, form, header, volts),
// on the first input's time axis; each checksum only once the samples were
// read to their end, and none for ISF.
TEST(MergedSource, DescribesEachChannelAndItsChecksumsOnceRead)
{
    const std::vector<std::uint16_t> words = {0x7FFF, 0x8000, 0x0001, 0xFFFF, 0x1234, 0x4321, 0xC350, 0x0000};
    WfmSpec bad;
    bad.header = exampleHeader(8);
    bad.header.sourceWfm = 108;
    bad.header.vertGain = 0.5;
    bad.corruptChecksum = true;
    WfmSpec extended;
    extended.extended = true;
    extended.header = exampleHeader(8);
    extended.header.acqLength = 8;
    extended.header.acqTrigPos = 0.5;
    extended.header.acqCharge = 6;
    struct Input {
        std::string path;
        Bytes file;
        InputKind kind;
        bool extended;
        bool checksumRead;
        bool matched;
    };
    const std::vector<Input> inputs = {
        {"a.wfm", buildWfm(bad, words), InputKind::wfm, false, true, false},
        {"b.isf", buildIsf(isfPreamble(8, true, true), words, true, true), InputKind::isf, false, false, true},
        {"c.wf1", buildWfm(extended, {0x80, 0x7F, 0, 0xFF, 1, 0x9C, 0x64, 0x12}), InputKind::wfm, true, true, true},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (const Input& input : inputs) {
        writeFileBytes(dir.file(input.path), input.file);
        paths.push_back(dir.file(input.path));
    }
    MergedSource source;
    ASSERT_TRUE(source.open(paths).ok());
    const RecordDescription& record = source.record();
    ASSERT_EQ(inputs.size(), record.channels.size());
    EXPECT_EQ(8u, record.points);
    for (std::uint32_t i = 0; i < record.points; ++i)
        EXPECT_EQ(source.source(0).timeAxis().at(i), record.timeAxis.at(i)) << i;

    std::vector<std::vector<std::int16_t>> values;
    std::size_t count = 0;
    for (bool end : {false, true}) {
        SCOPED_TRACE(end ? "at the end" : "before the end");
        ASSERT_TRUE(source.next(values, end ? 8 : 4, count).ok());
        if (end) {
            ASSERT_TRUE(source.next(values, 8, count).ok());
        }
        ASSERT_EQ(end ? 0u : 4u, count);
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const Input& input = inputs[k];
            const ChannelDescription& c = record.channels[k];
            const WaveformSource& own = source.source(k);
            SCOPED_TRACE(input.path);
            EXPECT_EQ(paths[k], c.path);
            EXPECT_EQ(input.kind, c.kind);
            EXPECT_EQ(input.extended, c.extended);
            EXPECT_EQ(own.header().vertGain, c.header.vertGain);
            EXPECT_EQ(own.header().sourceWfm, c.header.sourceWfm);
            for (std::int16_t v : {std::int16_t(-32768), std::int16_t(-1), std::int16_t(4660)})
                EXPECT_EQ(own.voltScale().at(v), c.volts.at(v)) << v;
            EXPECT_EQ(end && input.checksumRead, c.checksumRead);
            if (end && input.checksumRead) {
                EXPECT_EQ(own.result().sums.stored, c.sums.stored);
                EXPECT_EQ(own.result().sums.computed, c.sums.computed);
                EXPECT_EQ(input.matched, c.sums.stored == c.sums.computed);
            }
        }
    }
}

}  // namespace
