// SPDX-License-Identifier: Apache-2.0
// The one pool of threads that converts the jobs of a batch, for every face
// that converts several files (`veltrane convert`, the Python module's
// convert_many): the jobs are taken in their order, each converted by
// convertFile (its output's folder made first), and its FileOutcome kept in
// the job's slot, from which the caller takes it. The pool prints nothing.
// Jobs that run out of descriptors beside other jobs wait for one of those
// to end and are tried again, so that each job's outcome is the one it has
// when the jobs run one at a time. Each job's input is counted as it is read
// (a ReadCount of its own, bumped a block at a time), so that the caller can
// follow a long file while it is read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/batch_plan.h"
#include "core/file_conversion.h"
#include "core/kind_plan.h"
#include "core/output_file.h"
#include "platform/platform.h"

// The descriptors that the jobs of a batch share under the process's limit.
// A job that runs out of them (EMFILE, ENFILE) while other jobs run waits
// until one of those ends, and tries again; one that runs out while no
// other job ran beside it fails, as it would have on one thread. So the
// outcome of each job is the one it has when the jobs run one at a time.
class DescriptorShare {
public:
    // One try of a job.
    struct Attempt {
        bool alone;            // no other try ran when it began...
        std::uint64_t number;  // ...and this many had begun, with it
        std::uint64_t ends;    // tries that had ended when it began
    };

    // Before each try.
    Attempt begin();

    // After the try; ranOut says it failed for want of descriptors. Returns
    // whether the job is to be tried again, after waiting, where needed,
    // until another job's try has ended.
    bool again(const Attempt& attempt, bool ranOut);

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    unsigned running_ = 0;
    std::uint64_t begun_ = 0;
    std::uint64_t ends_ = 0;  // tries that ended otherwise than by running out beside others
};

// The text of a failure of the file system's calls, safe on any thread
// (std::error_code's message() is strerror's, whose buffer the process
// shares).
std::string errorWords(const std::error_code& error);

// Whether the error number says the process or the system has no
// descriptor left.
bool descriptorsRanOut(int error);

// The threads of a batch of that many jobs: as many as asked, 0 asking for
// one a processor; at least one, at most one a job.
unsigned poolThreads(unsigned asked, std::size_t jobs);

class JobPool {
public:
    using Clock = std::chrono::steady_clock;

    // The pool of the jobs (kept by reference, as run is) on poolThreads(asked,
    // jobs.size()) threads. The plan's settings are copied and given their
    // share of the text threads (textThreads, read here: construct the pool
    // on the thread that starts the run). A job planned with a failure is
    // not run: its slot holds that failure (name and reason) from the start.
    // A job whose conversion throws fails with the exception's text and the
    // error number thrownError (ENOMEM and its text where memory ran out).
    JobPool(const std::vector<PlannedJob>& jobs, const KindPlan& plan, bool force, RunFiles& run, unsigned asked,
            int thrownError = 0);
    // Stops the pool and waits for its threads.
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    unsigned threads() const { return threads_; }

    // The inputs that the pool records in run before any job begins.
    enum class Inputs {
        recorded,  // none: the caller has recorded them
        everyJob,  // the input of every job, those that failed when planned too
    };

    // Starts the threads, which record the inputs (run.recordInput of each,
    // in the jobs' order; the identities looked up on every thread), then
    // convert the jobs. Where the system gives no thread, the calling
    // thread does it all before it returns.
    void start(Inputs inputs = Inputs::recorded);

    // Waits at most most for the outcome of job i; true, with the outcome
    // moved into outcome, once it is there. Each slot is taken once.
    bool takeWithin(std::size_t i, Clock::duration most, FileOutcome& outcome);

    // The outcome of job i, once it is there.
    FileOutcome take(std::size_t i);

    // Waits at most most for every thread to have ended; true once they have.
    bool endedWithin(Clock::duration most);

    // No job is begun after this; those begun run to their end.
    void stop() { stop_.store(true); }

    // Waits for the threads to end. Afterwards outcome(i) gives each slot.
    void join();

    // The slot of job i once the threads have ended (a job never begun,
    // after stop, has an empty failed outcome).
    FileOutcome& outcome(std::size_t i) { return outcomes_[i]; }

    // What of job i's input has been read so far, and its size (0 until
    // known), while it is read.
    struct InputRead {
        std::uint64_t bytes;
        std::uint64_t size;
    };
    InputRead inputRead(std::size_t i) const;

    // The bytes of every input read (or copied) so far, for a rate; never
    // less than at the call before. Called from one thread at a time.
    std::uint64_t bytesRead();

private:
    // The count of a job's input, and whether the job has ended (from the
    // start for a job planned with a failure).
    struct JobRead {
        ReadCount count;
        std::atomic<bool> ended{false};
    };

    void work();
    void recordInputs();
    FileOutcome runJob(const PlannedJob& planned, ReadCount& read);
    FileOutcome tryJob(const PlannedJob& planned, ReadCount& read);
    bool madeFolder(const std::string& folder, bool made);

    const std::vector<PlannedJob>& jobs_;
    KindPlan plan_;
    bool force_;
    RunFiles& run_;
    unsigned threads_;
    int thrownError_;
    DescriptorShare descriptors_;
    std::mutex foldersMutex_;
    std::set<std::string> madeFolders_;
    std::vector<FileOutcome> outcomes_;
    std::vector<char> done_;  // under mutex_
    std::atomic<std::size_t> next_{0};
    std::unique_ptr<JobRead[]> reads_;  // one a job
    std::size_t settled_ = 0;           // the jobs from the first that have ended and are summed in...
    std::uint64_t settledBytes_ = 0;    // ...this: bytesRead's, on its caller's thread
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;          // a slot the caller waits for filled, or a thread ended
    std::size_t waitingFor_ = static_cast<std::size_t>(-1);  // the slot the caller waits for; under mutex_
    std::size_t started_ = 0;   // workers begun (the calling thread counts where it did the work)
    std::size_t finished_ = 0;  // workers ended; under mutex_
    std::vector<std::thread> workers_;
    // The inputs' identities, looked up side by side and recorded in order
    // by the thread that looks up the last.
    Inputs inputs_ = Inputs::recorded;
    std::vector<platform::FileId> identities_;
    std::vector<char> identified_;
    std::atomic<std::size_t> nextLookup_{0};
    std::atomic<std::size_t> lookedUp_{0};
    bool inputsRecorded_ = false;  // under mutex_
    std::condition_variable inputsDone_;
};
