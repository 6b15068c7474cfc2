// SPDX-License-Identifier: Apache-2.0
// Failures shared by the binary waveform and the ISF readers.
#include "readers/reader_steps.h"

#include <cerrno>
#include <cstdio>

#include "core/failure_reason.h"
#include "platform/platform.h"

Status readFailed(Conversion& c, std::FILE* in, const char* region)
{
    // Taken before the reason is noted, since library calls made after the failed read may change
    // errno.
    int status = readFailureStatus(in);
    c.reason.noteReadEndsEarly(in, "the file ends inside the %s", region);
    return c.failed(status);
}

Status samplesCut(Conversion& c, std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points)
{
    int status = readFailureStatus(in);
    if (std::ferror(in)) {
        c.reason.noteInput("%s", platform::errorText(status).c_str());
        return c.failed(status);
    }
    long end = std::ftell(in);
    // A sample cut in half is not counted: two-byte samples from 100 to an end at 1105 give 1005 /
    // 2 = 502. Where ftell fails, its -1 is below any valid start, so no count is made up.
    if (samplesStart >= 0 && end >= samplesStart)
        return samplesEnded(c, static_cast<std::uint64_t>((end - samplesStart) / bytesPerSample), points);
    c.reason.noteInputEndsEarly("the file ends inside the samples (%lu declared)", static_cast<unsigned long>(points));
    return c.failed(status);
}

Status samplesEnded(Conversion& c, std::uint64_t held, std::uint32_t points)
{
    // The casts match %llu and %lu, as the fixed-width types differ between platforms.
    c.reason.noteInputEndsEarly("the file ends after %llu of %lu samples", static_cast<unsigned long long>(held),
                       static_cast<unsigned long>(points));
    return c.failed(EIO);
}
