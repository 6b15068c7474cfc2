// SPDX-License-Identifier: Apache-2.0
// Several waveform files read side by side. Each input keeps a source of
// its own (its header, its file, its checksum so far); a block of every
// channel is read before the next, so that no more than a block of each is
// held at once.
#include "core/merged_source.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "core/file_conversion.h"
#include "writers/number_format.h"

namespace {

// A double in the shortest form that reads back to it; nan and inf as the
// text outputs spell them.
std::string shortestText(double value)
{
    char text[formatRoom];
    char* end = formatNonFinite(text, value);
    if (end == nullptr)
        end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The same double, bit for bit where both are NaN; otherwise as == has it.
bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        std::uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
    return a == b;
}

// The last component of path without its extension ("run1" of
// "data/run1.wfm").
std::string bareFileName(const std::string& path)
{
    std::string name = path.substr(lastComponentStart(path));
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// The failure of a step on the input, with the name and reason filled in
// as --verbose words them.
Status inputFailure(const Status& s, const std::string& given)
{
    Status failed = s;
    failed.name = failureName(s, given);
    failed.reason = failureReason(s);
    return failed;
}

// The failure of the later of two inputs whose time bases differ.
Status timeBaseFailure(const char* what, const std::string& first, const std::string& firstValue,
                       const std::string& later, const std::string& laterValue)
{
    return Status::dataFault(later, std::string(what) + ": " + firstValue + " in " + first + ", " + laterValue +
                                        " in " + later);
}

}  // namespace

MergedSource::MergedSource() = default;
MergedSource::~MergedSource() = default;

std::vector<std::string> mergedChannelNames(const std::vector<std::string>& sources,
                                            const std::vector<std::string>& paths)
{
    std::vector<std::string> names = sources;
    for (std::size_t k = 0; k < sources.size(); ++k)
        if (std::count(sources.begin(), sources.end(), sources[k]) > 1)
            names[k] = sources[k] + " (" + bareFileName(paths[k]) + ")";
    // Every name a channel has so far, so that a number added never makes
    // another channel's name.
    std::multiset<std::string> taken(names.begin(), names.end());
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k), names[k]) ==
            names.begin() + static_cast<std::ptrdiff_t>(k))
            continue;
        for (unsigned n = 2;; ++n) {
            std::string numbered = names[k] + " " + std::to_string(n);
            if (taken.count(numbered) == 0) {
                taken.insert(numbered);
                names[k] = numbered;
                break;
            }
        }
    }
    return names;
}

Status MergedSource::open(const std::vector<std::string>& paths)
{
    record_ = RecordDescription();
    sources_.clear();
    if (paths.size() < 2)
        return Status::refusal(Status::Kind::usage, paths.empty() ? std::string() : paths[0],
                               "two inputs or more are merged");
    std::vector<std::string> sourceNames;
    std::vector<InputKind> kinds;
    for (const std::string& path : paths) {
        // Standard input is read once into a copy that no channel reads;
        // each "-" reads a copy of its own.
        InputFile input;
        if (path == "-") {
            if (!standardInput_) {
                standardInput_ = std::make_unique<InputFile>();
                if (Status s = standardInput_->open(path); !s.ok())
                    return inputFailure(s, path);
            }
            if (Status s = input.openCopy(*standardInput_); !s.ok())
                return inputFailure(s, path);
        } else if (Status s = input.open(path); !s.ok()) {
            return inputFailure(s, path);
        }
        InputKind kind = InputKind::wfm;
        std::uint64_t size = 0;
        if (Status s = sniffWaveformKind(input.stream().get(), path, kind, size); !s.ok())
            return inputFailure(s, path);
        auto source = std::make_unique<WaveformSource>();
        if (Status s = source->open(std::move(input.stream()), path, kind); !s.ok())
            return inputFailure(s, path);
        if (!sources_.empty()) {
            const WaveformSource& first = *sources_[0];
            const std::string& firstPath = paths[0];
            if (source->points() != first.points())
                return timeBaseFailure("the points differ", firstPath, std::to_string(first.points()), path,
                                       std::to_string(source->points()));
            double firstScale = first.header().horzScalePerPoint;
            double scale = source->header().horzScalePerPoint;
            if (!sameDouble(scale, firstScale))
                return timeBaseFailure("the seconds per point differ", firstPath, shortestText(firstScale), path,
                                       shortestText(scale));
            double firstTime = first.timeAxis().at(0);
            double time = source->timeAxis().at(0);
            if (!sameDouble(time, firstTime))
                return timeBaseFailure("the first times differ", firstPath, shortestText(firstTime), path,
                                       shortestText(time));
        }
        sourceNames.push_back(source->sourceName());
        kinds.push_back(kind);
        sources_.push_back(std::move(source));
    }
    std::vector<std::string> names = mergedChannelNames(sourceNames, paths);
    std::vector<ChannelDescription> channels;
    for (std::size_t k = 0; k < sources_.size(); ++k)
        channels.push_back(
            describeChannel(paths[k], names[k], kinds[k], sources_[k]->header(), sources_[k]->extended()));
    record_ = describeRecord(std::move(channels), sources_[0]->points());
    return Status::success();
}

Status MergedSource::next(std::vector<std::vector<std::int16_t>>& values, std::size_t most, std::size_t& count)
{
    count = 0;
    values.resize(sources_.size());
    std::size_t got = 0;
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        values[k].resize(most);
        std::size_t n = 0;
        if (Status s = sources_[k]->next(values[k].data(), most, n); !s.ok())
            return inputFailure(s, sources_[k]->path());
        // The records are of one length: every channel gives as many.
        if (k > 0 && n != got)
            return Status::failure(EIO, sources_[k]->path(), "the record ends apart from the others");
        got = n;
        values[k].resize(n);
    }
    count = got;
    if (count == 0)
        for (std::size_t k = 0; k < record_.channels.size(); ++k) {
            const ConversionResult& result = sources_[k]->result();
            record_.channels[k].checksumRead = result.checksumRead;
            record_.channels[k].sums = result.sums;
        }
    return Status::success();
}

std::uint32_t MergedSource::position() const
{
    return sources_.empty() ? 0 : sources_[0]->position();
}
