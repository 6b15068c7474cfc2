// SPDX-License-Identifier: Apache-2.0
// Several waveform files read side by side.
#include "core/merged_source.h"

#include <cerrno>

MergedSource::MergedSource() = default;
MergedSource::~MergedSource() = default;

Status MergedSource::open(const std::vector<std::string>& paths)
{
    return Status::failure(ENOSYS, paths.empty() ? std::string() : paths[0], "not yet");
}

std::uint32_t MergedSource::points() const
{
    return sources_.empty() ? 0 : sources_[0]->points();
}

Status MergedSource::next(std::vector<std::vector<std::int16_t>>&, std::size_t, std::size_t& count)
{
    count = 0;
    return Status::failure(ENOSYS, std::string(), "not yet");
}

std::uint32_t MergedSource::position() const
{
    return sources_.empty() ? 0 : sources_[0]->position();
}
