// SPDX-License-Identifier: Apache-2.0
// The names of a merged record's channels: the sources, and where inputs
// share one, the file names without their extensions, then numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/merged_source.h"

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

}  // namespace
