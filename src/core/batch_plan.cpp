// SPDX-License-Identifier: Apache-2.0
// The outputs of a batch, named before any is written.
#include "core/batch_plan.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/path_rule.h"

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

// Paths made absolute from the working folder without asking the file
// system; a path stays as it is where that fails. On POSIX systems a
// relative path is put below the working folder, which is asked for once;
// on Windows the system's rules (drive-relative paths) decide each.
class AbsolutePaths {
public:
    fs::path of(const fs::path& path)
    {
        std::error_code error;
        if (hostPathRule == PathRule::windows || path.is_absolute() || path.empty()) {
            fs::path absolute = fs::absolute(path, error);
            return error ? path : absolute;
        }
        if (!asked_) {
            working_ = fs::current_path(error);
            haveWorking_ = !error;
            asked_ = true;
        }
        return haveWorking_ ? working_ / path : path;
    }

private:
    bool asked_ = false;
    bool haveWorking_ = false;
    fs::path working_;
};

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
    AbsolutePaths absolute;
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
                planned.folder = joinedPath(target.path, below);
            }
            planned.job.output = joinedPath(planned.folder.empty() ? target.path : planned.folder,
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
            fs::path output = fs::u8path(planned.job.output);
            std::string normal = comparedName(absolute.of(output).lexically_normal().u8string());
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
