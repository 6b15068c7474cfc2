// SPDX-License-Identifier: Apache-2.0
// Several waveform files read side by side as the channels of one record,
// for `veltrane convert --merge`: each input's kind from its first bytes,
// their time bases checked to be the same (the same number of points, the
// same seconds per point and the same time of the first sample, as
// doubles, exactly), each channel named, then the samples of every channel
// block by block, so that memory stays constant in the record's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/naming.h"
#include "core/status.h"
#include "core/waveform_calls.h"
#include "writers/record_description.h"

class InputFile;

class MergedSource {
public:
    MergedSource();
    ~MergedSource();
    MergedSource(const MergedSource&) = delete;
    MergedSource& operator=(const MergedSource&) = delete;

    // Opens every input (at least two) and reads its header; "-" is
    // standard input, read once, and a file that cannot seek is copied
    // first (InputFile). Fails with the
    // input's failure, or, where a time base differs from the first input's,
    // with one failure naming both files and what differs with both values:
    // "the points differ: 500 in CH1.wfm, 400 in CH2.wfm" (the seconds per
    // point, the first time likewise, each double in the shortest form that
    // reads back to it). name of that failure is the later file.
    Status open(const std::vector<std::string>& paths);

    // The record as its writer sees it: each channel's input, header and
    // volts, and its name: the source ("Ch1"), or "Ch1 (run1)" where two
    // inputs share a source, with a number added where that is still not
    // unique ("Ch1 (run1) 2"); the points and the first input's time axis.
    // The checksums are there once next() finds the end.
    const RecordDescription& record() const { return record_; }
    std::size_t channels() const { return record_.channels.size(); }
    const ChannelDescription& channel(std::size_t k) const { return record_.channels[k]; }
    // Channel k's own source, with what reading it found (result()).
    const WaveformSource& source(std::size_t k) const { return *sources_[k]; }

    // Reads the next up to `most` points of every channel: values[k] gets
    // channel k's values (resized to count). count is 0 once every sample of
    // every channel was read, and then every checksum has been checked and
    // is in record(). Fails with the first input that ends early or cannot be read.
    Status next(std::vector<std::vector<std::int16_t>>& values, std::size_t most, std::size_t& count);

    // The samples read so far (of each channel).
    std::uint32_t position() const;

private:
    RecordDescription record_;
    std::vector<std::unique_ptr<WaveformSource>> sources_;
    std::unique_ptr<InputFile> standardInput_;  // standard input's bytes, once read
};

// The channels' names for inputs whose sources are sources and whose
// paths are paths (each the same length), as record() names them: the
// source where no other input has it; otherwise the source with the file's
// name without its extension ("Ch1 (run1)"), and " 2", " 3", ... added to
// a later one where that is still not unique.
std::vector<std::string> mergedChannelNames(const std::vector<std::string>& sources,
                                            const std::vector<std::string>& paths);
