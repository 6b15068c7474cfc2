// SPDX-License-Identifier: Apache-2.0
// The pool of a batch: threads that take the jobs in order, and the slots
// that their outcomes fill. The caller waits for one slot at a time (the
// command line, which prints in the jobs' order) or for the end of every
// thread (the Python module); a worker never waits for the caller, and
// wakes it only when it fills the slot the caller waits for, or ends.
#include "core/job_pool.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <utility>

#include "platform/platform.h"
#include "writers/parallel_text.h"

namespace fs = std::filesystem;

namespace {

// The slot the caller waits for when it waits for none.
constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

}  // namespace

DescriptorShare::Attempt DescriptorShare::begin()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Attempt attempt{running_ == 0, ++begun_, ends_};
    ++running_;
    return attempt;
}

bool DescriptorShare::again(const Attempt& attempt, bool ranOut)
{
    std::unique_lock<std::mutex> lock(mutex_);
    --running_;
    // Alone from its start to its end, a try that ran out has the outcome
    // of one thread.
    bool alone = attempt.alone && begun_ == attempt.number;
    if (!ranOut || alone) {
        ++ends_;
        ended_.notify_all();
        return false;
    }
    // Descriptors were given back while it ran, or nothing else runs now:
    // at once. Otherwise once a try that runs now has ended (a try that
    // runs out beside others, and tries again, is no end: two such would
    // wake each other for ever).
    if (ends_ == attempt.ends && running_ > 0) {
        const std::uint64_t seen = ends_;
        ended_.wait(lock, [&] { return ends_ != seen; });
    }
    return true;
}

std::string errorWords(const std::error_code& error)
{
#ifndef _WIN32
    // An error number of the system's, as errorText knows them all.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return platform::errorText(error.value());
#endif
    return error.message();
}

bool descriptorsRanOut(int error)
{
    return error == EMFILE || error == ENFILE;
}

unsigned poolThreads(unsigned asked, std::size_t jobs)
{
    unsigned count = asked != 0 ? asked : std::thread::hardware_concurrency();
    if (count == 0)
        count = 1;
    if (count > jobs)
        count = static_cast<unsigned>(jobs > 0 ? jobs : 1);
    return count;
}

JobPool::JobPool(const std::vector<PlannedJob>& jobs, const KindPlan& plan, bool force, RunFiles& run,
                 unsigned asked, int thrownError)
    : jobs_(jobs),
      plan_(plan),
      force_(force),
      run_(run),
      threads_(poolThreads(asked, jobs.size())),
      thrownError_(thrownError),
      outcomes_(jobs.size()),
      done_(jobs.size()),
      reads_(std::make_unique<JobRead[]>(jobs.size()))
{
    // One budget of formatting threads for the jobs together.
    shareThreads(plan_.settings, textThreads(), threads_);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].failure.empty())
            continue;
        outcomes_[i].name = jobs[i].failureName;
        outcomes_[i].reason = jobs[i].failure;
        done_[i] = 1;
        reads_[i].ended.store(true, std::memory_order_relaxed);
    }
}

JobPool::~JobPool()
{
    stop();
    join();
}

void JobPool::start(Inputs inputs)
{
    inputs_ = inputs;
    if (inputs_ != Inputs::recorded) {
        identities_.resize(jobs_.size());
        identified_.resize(jobs_.size());
    }
    inputsRecorded_ = inputs_ == Inputs::recorded || jobs_.empty();
    try {
        for (unsigned t = 0; t < threads_; ++t) {
            workers_.emplace_back([this] { work(); });
            ++started_;
        }
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work, and
        // without any the calling thread does.
        if (workers_.empty()) {
            started_ = 1;
            work();
        }
    }
}

// Looks up the identities of the inputs that no other thread has taken;
// the thread that looks up the last records them all, in order. Each
// thread waits until they are recorded: no job begins before.
void JobPool::recordInputs()
{
    if (inputs_ == Inputs::recorded)
        return;
    const std::size_t count = jobs_.size();
    for (;;) {
        std::size_t i = nextLookup_.fetch_add(1);
        if (i >= count)
            break;
        const std::string& input = jobs_[i].job.input;
        if (input != "-")
            identified_[i] = platform::identityOfPath(input, identities_[i]);
        if (lookedUp_.fetch_add(1) + 1 != count)
            continue;
        for (std::size_t k = 0; k < count; ++k) {
            if (jobs_[k].job.input == "-")
                run_.recordInput("-");
            else if (identified_[k])
                run_.recordIdentity(jobs_[k].job.input, identities_[k]);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inputsRecorded_ = true;
        }
        inputsDone_.notify_all();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    inputsDone_.wait(lock, [&] { return inputsRecorded_; });
}

void JobPool::work()
{
    recordInputs();
    for (;;) {
        if (stop_.load())
            break;
        std::size_t i = next_.fetch_add(1);
        if (i >= jobs_.size())
            break;
        if (!jobs_[i].failure.empty())
            continue;
        FileOutcome outcome = runJob(jobs_[i], reads_[i].count);
        // After the job's last count, which bytesRead reads once it sees this.
        reads_[i].ended.store(true, std::memory_order_release);
        bool wanted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outcomes_[i] = std::move(outcome);
            done_[i] = 1;
            wanted = waitingFor_ == i;
        }
        if (wanted)
            changed_.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
    }
    changed_.notify_all();
}

bool JobPool::takeWithin(std::size_t i, Clock::duration most, FileOutcome& outcome)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_[i]) {
        waitingFor_ = i;
        changed_.wait_for(lock, most, [&] { return done_[i] != 0; });
        waitingFor_ = noSlot;
        if (!done_[i])
            return false;
    }
    outcome = std::move(outcomes_[i]);
    return true;
}

FileOutcome JobPool::take(std::size_t i)
{
    std::unique_lock<std::mutex> lock(mutex_);
    waitingFor_ = i;
    changed_.wait(lock, [&] { return done_[i] != 0; });
    waitingFor_ = noSlot;
    return std::move(outcomes_[i]);
}

bool JobPool::endedWithin(Clock::duration most)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, most, [&] { return finished_ == started_; });
}

JobPool::InputRead JobPool::inputRead(std::size_t i) const
{
    const ReadCount& count = reads_[i].count;
    return InputRead{count.bytes.load(std::memory_order_relaxed), count.size.load(std::memory_order_relaxed)};
}

std::uint64_t JobPool::bytesRead()
{
    // The jobs begun; those before the first still running have their last
    // counts, summed once. Each count only grows, so the sum does.
    const std::size_t begun = std::min(next_.load(), jobs_.size());
    while (settled_ < begun && reads_[settled_].ended.load(std::memory_order_acquire)) {
        settledBytes_ += reads_[settled_].count.taken();
        ++settled_;
    }
    std::uint64_t total = settledBytes_;
    for (std::size_t i = settled_; i < begun; ++i)
        total += reads_[i].count.taken();
    return total;
}

void JobPool::join()
{
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
}

FileOutcome JobPool::runJob(const PlannedJob& planned, ReadCount& read)
{
    for (;;) {
        DescriptorShare::Attempt attempt = descriptors_.begin();
        FileOutcome outcome = tryJob(planned, read);
        bool ranOut = outcome.what == FileOutcome::What::failed && descriptorsRanOut(outcome.error);
        if (!descriptors_.again(attempt, ranOut))
            return outcome;
    }
}

FileOutcome JobPool::tryJob(const PlannedJob& planned, ReadCount& read)
{
    FileOutcome outcome;
    try {
        FileJob job = planned.job;
        job.read = &read;
        if (!planned.folder.empty()) {
            std::error_code error;
            fs::path folder = fs::u8path(planned.folder);
            bool made = fs::create_directories(folder, error);
            // Another job may have made it meanwhile.
            if (error && !fs::is_directory(folder)) {
                outcome.name = planned.folder;
                outcome.reason = errorWords(error);
                outcome.error = error.value();
                return outcome;
            }
            job.freshFolder = madeFolder(planned.folder, made && !error);
        }
        return convertFile(job, plan_, force_, run_);
    } catch (const std::bad_alloc&) {
        outcome = FileOutcome();
        outcome.name = planned.job.input;
        outcome.reason = platform::errorText(ENOMEM);
        outcome.error = ENOMEM;
        return outcome;
    } catch (const std::exception& e) {
        outcome = FileOutcome();
        outcome.name = planned.job.input;
        outcome.reason = e.what();
        outcome.error = thrownError_;
        return outcome;
    }
}

// Whether this run made the folder: just now (made), or in an earlier job.
// A folder made by another job that has not said so yet counts as not made,
// which only costs a look at the output's name.
bool JobPool::madeFolder(const std::string& folder, bool made)
{
    std::lock_guard<std::mutex> lock(foldersMutex_);
    if (made)
        madeFolders_.insert(folder);
    return made || madeFolders_.count(folder) != 0;
}
