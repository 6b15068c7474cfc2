// SPDX-License-Identifier: Apache-2.0
// The outputs of a `veltrane convert` line, named before any is written.
#include "cli/convert_jobs.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/naming.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Whether the host's file names fold case: there "B.csv" and "b.csv" name
// one file. Windows folds case beyond ASCII too, by its own table; ASCII
// letters are the ones a waveform file's name carries.
constexpr bool namesFoldCase = hostPathRule == PathRule::windows;

// name as compared with the other outputs: with ASCII letters in lower
// case where the host folds case, as it is elsewhere.
std::string comparedName(std::string name)
{
    if (namesFoldCase)
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool endsInSeparator(const std::string& path)
{
    if (path.empty())
        return false;
    char last = path.back();
    return last == '/' || (hostPathRule == PathRule::windows && last == '\\');
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return endsInSeparator(folder) ? folder + name : folder + "/" + name;
}

}  // namespace

OutputTarget outputTarget(bool haveOutput, const std::string& output)
{
    OutputTarget target;
    target.path = output;
    if (!haveOutput) {
        target.place = OutputTarget::Place::beside;
    } else if (output == "-") {
        target.place = OutputTarget::Place::standardOutput;
    } else {
        std::error_code error;
        bool folder = endsInSeparator(output) || fs::is_directory(fs::u8path(output), error);
        target.place = folder ? OutputTarget::Place::folder : OutputTarget::Place::file;
    }
    return target;
}

std::string outputFileName(const std::string& name, const char* extension)
{
    std::string file = name.substr(lastComponentStart(name));
    std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0)
        file.erase(dot);
    return file + "." + extension;
}

std::vector<PlannedJob> planJobs(const std::vector<InputEntry>& entries, const OutputTarget& target,
                                 const char* extension)
{
    std::vector<PlannedJob> jobs;
    jobs.reserve(entries.size());
    // Each output's normal form, and the input that writes it.
    std::map<std::string, std::string> claimed;
    for (const InputEntry& entry : entries) {
        PlannedJob planned;
        planned.job.input = entry.path;
        if (!entry.failure.empty()) {
            planned.failureName = entry.path;
            planned.failure = entry.failure;
            jobs.push_back(planned);
            continue;
        }
        switch (target.place) {
        case OutputTarget::Place::beside:
            planned.job.output = entry.path.substr(0, lastComponentStart(entry.path)) +
                                 outputFileName(entry.path, extension);
            break;
        case OutputTarget::Place::folder: {
            std::size_t start = lastComponentStart(entry.relative);
            std::string below = entry.relative.substr(0, start);
            if (start > 0) {
                below.pop_back();  // the separator before the file's name
                planned.folder = joined(target.path, below);
            }
            planned.job.output = joined(planned.folder.empty() ? target.path : planned.folder,
                                        outputFileName(entry.relative, extension));
            break;
        }
        case OutputTarget::Place::file:
            planned.job.output = target.path;
            break;
        case OutputTarget::Place::standardOutput:
            planned.job.output = "-";
            break;
        }
        if (planned.job.output != "-") {
            // Made absolute first (from the working folder, without asking
            // the file system), so that "a.csv" and "./a.csv" and the
            // working folder's own path to it are one name; where names
            // fold case, "B.csv" and "b.csv" are one name as well.
            std::error_code error;
            fs::path output = fs::u8path(planned.job.output);
            fs::path absolute = fs::absolute(output, error);
            std::string normal = comparedName((error ? output : absolute).lexically_normal().u8string());
            auto earlier = claimed.find(normal);
            if (earlier != claimed.end()) {
                planned.failureName = planned.job.output;
                planned.failure = "also the output of " + earlier->second;
            } else {
                claimed.emplace(normal, entry.path);
            }
        }
        jobs.push_back(planned);
    }
    return jobs;
}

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
