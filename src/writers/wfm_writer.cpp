// SPDX-License-Identifier: Apache-2.0
// Writing the short form of the binary waveform container.
#include "writers/wfm_writer.h"

#include <cstdint>
#include <cstdio>

#include "header/byte_order.h"
#include "header/waveform_header.h"

namespace {

// Writes count bytes; on a short write closes out and gives its status.
int writeAll(FilePtr& out, const void* bytes, std::size_t count)
{
    if (std::fwrite(bytes, 1, count, out.get()) == count)
        return 0;
    // Taken before the close, since closing the file can itself set another error number.
    int status = failureStatus();
    out.reset();
    return status;
}

}  // namespace

int outputWfmHeader(Conversion& c, FilePtr& out)
{
    std::uint32_t points = c.header.recordLength;

    const char* magic = c.settings.newWfm ? ":LLWFM #" : "LLWFM #";
    int status = writeAll(out, magic, c.settings.newWfm ? 8 : 7);
    if (status != 0)
        return status;

    char count[32];
    // The return value is the length of the text, which is the digit that goes in front of it: 300
    // points give 798, so "3" and then "798" follow the prefix.
    int digits = std::snprintf(count, sizeof count, "%llu", 2ULL * points + 198);
    char digitText[16];
    std::snprintf(digitText, sizeof digitText, "%d", digits);
    // One character is enough up to maxWfmRecordLength: 2 x 499,999,900 + 198 = 999,999,998 has
    // nine digits. A ten-digit count would be announced as "1".
    if ((status = writeAll(out, digitText, 1)) != 0)
        return status;
    if ((status = writeAll(out, count, static_cast<std::size_t>(digits))) != 0)
        return status;

    const unsigned char zeros[4] = {};
    if ((status = writeAll(out, zeros, sizeof zeros)) != 0)
        return status;
    auto span = static_cast<std::uint32_t>(2ULL * points + 188);
    unsigned char spanBytes[4];
    storeLong(spanBytes, span);
    if ((status = writeAll(out, spanBytes, sizeof spanBytes)) != 0)
        return status;

    // The image is built from the header here, so any change to c.header has to come before this
    // call.
    encodeShortImage(c.header, c.image);
    return writeAll(out, c.image, shortImageLength);
}

int outputChargeData(FilePtr& out)
{
    const unsigned char zeros[32] = {};
    return writeAll(out, zeros, sizeof zeros);
}
