// SPDX-License-Identifier: Apache-2.0
// A batch below the command lines: a tree walked, its outputs named into a
// folder under the inputs' own folders, and the job pool that converts
// them, whose slots hold each job's outcome in the jobs' order whatever
// the number of threads; a pool stopped before it starts converts nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        // A converted input is counted whole; one that fails when planned
        // is never read.
        EXPECT_EQ(pool.inputRead(2).bytes, shortFile(30).size());
        EXPECT_EQ(pool.inputRead(2).size, shortFile(30).size());
        EXPECT_EQ(pool.inputRead(3).bytes, 0u);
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

#ifndef _WIN32

// Reads from fd into got until it holds at least want bytes (all of it
// up to the end, with want 0), or the deadline passes; true when it does.
bool readFrom(int fd, std::uint64_t& got, std::uint64_t want, std::chrono::steady_clock::time_point deadline)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (want != 0 && got >= want)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            return n == 0 && want == 0;
        got += static_cast<std::uint64_t>(n);
    }
}

// A job's input is counted as it is read, a block at a time, and not only
// when the job ends: the output is a named pipe that the test reads only in
// part, which holds the conversion inside the samples, for the loop of each
// form (text, values, binary).
TEST(JobPool, AnInputIsCountedWhileItIsRead)
{
    constexpr std::uint32_t points = 1u << 22;
    const Bytes input = shortFile(points);
    // Less than this is read before the samples and after them.
    const std::uint64_t around = input.size() - 2u * points;
    std::signal(SIGPIPE, SIG_IGN);  // a write to a pipe closed early fails the job, not the test
    for (const char* kind : {"csv", "npy", "raw"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        writeFileBytes(dir.file("in.wfm"), input);
        const std::string output = dir.file(std::string("out.") + kind);
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0) << std::strerror(errno);
        KindPlan plan;
        ASSERT_EQ(planKind(*outputKindNamed(kind), FormOptions{}, plan), "");
        std::vector<PlannedJob> jobs(1);
        jobs[0].job.input = dir.file("in.wfm");
        jobs[0].job.output = output;
        RunFiles run;
        JobPool pool(jobs, plan, true, run, 1);
        pool.start(JobPool::Inputs::everyJob);
        // The pipe opens for reading once the job has opened it for writing.
        std::future<int> opened = std::async(std::launch::async, [&] { return open(output.c_str(), O_RDONLY); });
        if (opened.wait_for(defaultDeadline()) != std::future_status::ready) {
            ADD_FAILURE() << "the job did not open its output";
            close(open(output.c_str(), O_WRONLY | O_NONBLOCK));  // lets the open for reading end
            close(opened.get());
            return;
        }
        const int fd = opened.get();
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const auto deadline = std::chrono::steady_clock::now() + defaultDeadline();
        std::uint64_t got = 0;
        EXPECT_TRUE(readFrom(fd, got, 1 << 16, deadline));
        // The output is held far from its end: some samples are counted,
        // not all.
        JobPool::InputRead partly = pool.inputRead(0);
        EXPECT_EQ(partly.size, input.size());
        EXPECT_GT(partly.bytes, around);
        EXPECT_LT(partly.bytes, input.size());
        const std::uint64_t all = pool.bytesRead();
        EXPECT_GE(all, partly.bytes);
        EXPECT_LT(all, input.size());
        EXPECT_TRUE(readFrom(fd, got, 0, deadline));
        close(fd);
        FileOutcome outcome = pool.take(0);
        EXPECT_EQ(outcome.what, FileOutcome::What::converted) << outcome.reason;
        EXPECT_EQ(pool.inputRead(0).bytes, input.size());
        EXPECT_EQ(pool.bytesRead(), input.size());
    }
}

#endif  // _WIN32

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
