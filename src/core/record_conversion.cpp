// SPDX-License-Identifier: Apache-2.0
// Running a record from its reader through its writer.
#include "core/record_conversion.h"

#include <cstdio>

#include "readers/reader_steps.h"

// Runs the steps in the order the input is read: what precedes the samples, the samples, what
// follows them. A Status that tests true is a failure and ends the conversion at once, so
// finishConversion is reached only when every step succeeded.
Status convertRecord(Conversion& c, RecordReader& reader, OutputWriter& writer, FilePtr& in, FilePtr& out,
                     const std::string& outName)
{
    if (Status read = reader.beforeSamples())
        return read;
    const bool writeSamples = c.settings.wave != 0;
    if (writeSamples) {
        if (Status written = writer.samplesHead())
            return written;
    }
    SampleSource source = reader.samples();
    if (writeSamples || reader.readsUnwrittenSamples()) {
        // Taken before any sample is read, since samplesCut needs to know where they began.
        const long samplesStart = std::ftell(source.in);
        SampleRun run = writeSamples ? writer.samples(source) : skipSamples(source);
        // A failed write is reported ahead of an incomplete run, so it is not mistaken for a cut
        // input.
        if (run.writeFailure != 0)
            return writeError(c, outName, run.writeFailure);
        if (run.exported)
            return run.exported;
        if (!run.complete)
            return samplesCut(c, source.in, samplesStart, static_cast<int>(sampleSize(source.bytes)), source.points);
    }
    if (Status read = reader.afterSamples(source.checksum))
        return read;
    if (Status ended = writer.finish(reader.check()))
        return ended;
    return finishConversion(c, in, out, outName);
}
