// SPDX-License-Identifier: Apache-2.0
// A batch below the command lines: a tree walked, its outputs named into a
// folder under the inputs' own folders, and the job pool that converts
// them, whose slots hold each job's outcome in the jobs' order whatever
// the number of threads; a pool stopped before it starts converts nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <string>
#include <vector>

#include "core/batch_plan.h"
#include "core/input_walk.h"
#include "core/job_pool.h"
#include "support/harness.h"
#include "waveform_files.h"

namespace {

Bytes shortFile(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    return buildWfm(spec, sineSamples(points, false));
}

KindPlan csvPlan()
{
    KindPlan plan;
    EXPECT_EQ(planKind(*outputKindNamed("csv"), FormOptions{}, plan), "");
    return plan;
}

const char* whatName(FileOutcome::What what)
{
    switch (what) {
    case FileOutcome::What::converted: return "converted";
    case FileOutcome::What::skipped: return "skipped";
    case FileOutcome::What::failed: return "failed";
    }
    return "";
}

// The tree: two inputs below "in" (one in a subfolder), a cut one, and an
// operand that names nothing; the output of "in/a.wfm" exists already.
std::vector<PlannedJob> plannedTree(const TempDir& dir)
{
    makeDirectory(dir.file("in"));
    makeDirectory(dir.file("in/sub"));
    writeFileBytes(dir.file("in/a.wfm"), shortFile(40));
    Bytes cut = shortFile(40);
    cut.resize(cut.size() / 2);
    writeFileBytes(dir.file("in/c.wfm"), cut);
    writeFileBytes(dir.file("in/sub/b.wfm"), shortFile(30));
    makeDirectory(dir.file("out"));
    writeFileText(dir.file("out/a.csv"), "kept\n");
    OutputTarget target = outputTarget(true, dir.file("out/"));
    EXPECT_EQ(target.place, OutputTarget::Place::folder);
    std::vector<InputEntry> entries =
        collectInputs({dir.file("in"), dir.file("gone.wfm")}, true, outputFolderExclusion(target.path, "csv"));
    return planJobs(entries, target, "csv");
}

TEST(JobPool, EachSlotHoldsItsJobsOutcomeOnAnyNumberOfThreads)
{
    struct Expected {
        std::string input;
        std::string output;
        FileOutcome::What what;
        int error;
    };
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        std::vector<PlannedJob> jobs = plannedTree(dir);
        const std::vector<Expected> expected = {
            {dir.file("in/a.wfm"), dir.file("out/a.csv"), FileOutcome::What::skipped, 0},
            {dir.file("in/c.wfm"), dir.file("out/c.csv"), FileOutcome::What::failed, EIO},
            {dir.file("in/sub/b.wfm"), dir.file("out/sub/b.csv"), FileOutcome::What::converted, 0},
            {dir.file("gone.wfm"), "", FileOutcome::What::failed, 0},
        };
        ASSERT_EQ(jobs.size(), expected.size());
        RunFiles run;
        for (const PlannedJob& job : jobs)
            run.recordInput(job.job.input);
        JobPool pool(jobs, csvPlan(), false, run, threads);
        EXPECT_EQ(pool.threads(), threads);
        pool.start();
        std::vector<FileOutcome> outcomes;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Expected& e = expected[i];
            EXPECT_EQ(jobs[i].job.input, e.input);
            EXPECT_EQ(jobs[i].job.output, e.output);
            outcomes.push_back(pool.take(i));
            EXPECT_STREQ(whatName(outcomes[i].what), whatName(e.what)) << e.input << ": " << outcomes[i].reason;
            EXPECT_EQ(outcomes[i].error, e.error) << e.input << ": " << outcomes[i].reason;
        }
        pool.join();
        // The planned failure is the walk's, in its words; the output folder
        // below the target was made for the job that needed it.
        EXPECT_EQ(jobs[3].failureName, dir.file("gone.wfm"));
        EXPECT_EQ(outcomes[3].name, dir.file("gone.wfm"));
        EXPECT_EQ(outcomes[3].reason, jobs[3].failure);
        EXPECT_EQ(outcomes[2].inputBytes, shortFile(30).size());
        EXPECT_EQ(readFileText(dir.file("out/a.csv")), "kept\n");
        EXPECT_TRUE(fileExists(dir.file("out/sub/b.csv")));
        EXPECT_FALSE(fileExists(dir.file("out/c.csv")));
        EXPECT_TRUE(pool.endedWithin(std::chrono::seconds(0)));
    }
}

TEST(JobPool, AStoppedPoolBeginsNoJob)
{
    TempDir dir;
    std::vector<PlannedJob> jobs = plannedTree(dir);
    RunFiles run;
    JobPool pool(jobs, csvPlan(), true, run, 2);
    FileOutcome outcome;
    // Nothing runs before the start: the slot of a job to run is empty, and
    // a planned failure's is there from the start.
    EXPECT_FALSE(pool.takeWithin(0, std::chrono::seconds(0), outcome));
    EXPECT_TRUE(pool.takeWithin(3, std::chrono::seconds(0), outcome));
    EXPECT_EQ(outcome.reason, jobs[3].failure);
    pool.stop();
    pool.start();
    EXPECT_TRUE(pool.endedWithin(defaultDeadline()));
    pool.join();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pool.outcome(i).what, FileOutcome::What::failed);
        EXPECT_EQ(pool.outcome(i).name, "");
    }
    EXPECT_EQ(readFileText(dir.file("out/a.csv")), "kept\n");
    EXPECT_FALSE(fileExists(dir.file("out/sub")));
}

TEST(JobPool, ThreadsAsAskedAtMostOneAJob)
{
    struct Case {
        unsigned asked;
        std::size_t jobs;
        unsigned threads;
    };
    const std::vector<Case> cases = {{1, 10, 1}, {4, 10, 4}, {8, 3, 3}, {5, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(poolThreads(c.asked, c.jobs), c.threads) << c.asked << " asked, " << c.jobs << " jobs";
    EXPECT_GE(poolThreads(0, 1000), 1u);
    EXPECT_EQ(poolThreads(0, 1), 1u);
}

}  // namespace
