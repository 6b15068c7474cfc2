// SPDX-License-Identifier: Apache-2.0
// The texts of a failure, made from its kind and its names: the classic
// command line's fixed line, and the file, the reason and the error number
// that the other faces show.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/naming.h"
#include "core/output_file.h"
#include "core/settings.h"
#include "core/status.h"

namespace {

// A fault in the data of name whose classic line is line, naming subject.
Status shownFault(const std::string& name, Status::Line line, const std::string& subject)
{
    return Status::dataFault(name, {}).shownAs(line, subject);
}

// The export refusal of the input path: the words are the kind's reason.
Status exportRefusal(const std::string& path, const std::string& why)
{
    Status s = Status::refusal(Status::Kind::unsupported, {}, {});
    s.words = why;
    return s.shownAs(Status::Line::named, path);
}

TEST(Status, EachFaceMakesItsTextsFromTheKindAndTheNames)
{
    ConversionSettings twice;
    twice.wfm = 1;
    struct Case {
        const char* what;
        Status status;
        std::string line;  // the classic line, with its newline
        bool saidAll;      // no "Error Converting" after it
        std::string name;  // what the other faces show, with "given.wfm" as the input
        std::string reason;
        int error;
    };
    const Case cases[] = {
        {"an output that is an input", inputRefusal("out.isf", "in.wfm"),
         "veltrane: out.isf: is the input in.wfm; not written\n", false, "out.isf",
         "is the input in.wfm; not written", EEXIST},
        {"an output kept", existingRefusal("out.npy"), "veltrane: out.npy: exists; not replaced\n", false,
         "out.npy", "exists; not replaced", EEXIST},
        {"a failed write", writeFailure("out.csv", ENOSPC), "Write Error on out.csv\n", true, "out.csv",
         std::strerror(ENOSPC), ENOSPC},
        {"a binary waveform file into one", refuseOutputForm("run.wfm", InputKind::wfm, twice),
         "Can't convert .WFM file to .WFM file\n", true, "run.wfm",
         "a binary waveform file is not converted into one again; leave out -w and -x", EINVAL},
        {"an export refusal", exportRefusal("run.wfm", "its record is empty"),
         "veltrane: run.wfm: its record is empty\n", false, "run.wfm", "its record is empty", EINVAL},
        {"a preamble without a reason", shownFault("x.isf", Status::Line::isfPreamble, "x.isf"),
         "Error reading ISF waveform preamble in x.isf\n", false, "x.isf",
         "Error reading ISF waveform preamble in x.isf", 0},
        {"the envelope records", shownFault("x.isf", Status::Line::envelope, {}).sayingAll(),
         "Peak Detect and Envelope Modes are not supported for the Tavrinel\n", true, "x.isf",
         "Peak Detect and Envelope Modes are not supported for the Tavrinel", 0},
        {"a failed call", Status::failure(ENOENT, "none.wfm", "No such file or directory"), "", false, "none.wfm",
         "No such file or directory", ENOENT},
        {"a failed call without a reason", Status::failure(EACCES, {}, {}), "", false, "given.wfm",
         std::strerror(EACCES), EACCES},
        {"nothing known", Status::dataFault({}, {}), "", false, "given.wfm", "not converted", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.status.ok());
        EXPECT_EQ(c.line, classicLine(c.status));
        EXPECT_EQ(c.saidAll, c.status.saidAll);
        EXPECT_EQ(c.name, failureName(c.status, "given.wfm"));
        EXPECT_EQ(c.reason, failureReason(c.status));
        EXPECT_EQ(c.error, shownError(c.status));
    }
}

}  // namespace
