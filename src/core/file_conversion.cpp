// SPDX-License-Identifier: Apache-2.0
// One input of `veltrane convert` into one output.
#include "core/file_conversion.h"

#include <cerrno>

Status sniffWaveformKind(const std::string& path, InputKind& kind)
{
    kind = InputKind::wfm;
    return Status::failure(ENOSYS, path, "not yet");
}

StandardInputCopy::~StandardInputCopy() = default;

Status StandardInputCopy::make()
{
    return Status::failure(ENOSYS, "-", "not yet");
}

FileOutcome convertFile(const FileJob& job, const KindPlan&, bool, RunFiles&)
{
    FileOutcome outcome;
    outcome.name = job.input;
    outcome.reason = "not yet";
    return outcome;
}
