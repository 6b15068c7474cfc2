// SPDX-License-Identifier: Apache-2.0
// What a writer of K channels is told of the record it writes, before the
// samples: each channel's header and form, its name and input, its volts
// and, once every sample was read, its checksums; and the points and time
// axis that every channel shares. Whoever reads the inputs fills it in
// (MergedSource for `convert --merge`); one record is the case K = 1, a
// description of one channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/naming.h"
#include "header/waveform_header.h"
#include "writers/sample_writer.h"

// One channel of a record.
struct ChannelDescription {
    std::string path;  // its input as given ("-": standard input)
    std::string name;  // its name in the output ("Ch1", "Ch1 (run1)")
    InputKind kind = InputKind::wfm;
    WaveformHeader header{};  // its input's header, in host order
    bool extended = false;    // of the extended form (.WF1)
    VoltScale volts;          // the volts of its 16-bit values, from the header
    // The input's checksums (a binary waveform file has them; ISF has
    // none), set once every sample was read: in time for the writer's end.
    bool checksumRead = false;
    ChecksumCheck sums{};
};

// A record of K channels on one time base.
struct RecordDescription {
    std::vector<ChannelDescription> channels;
    std::uint32_t points = 0;  // of every channel
    TimeAxis timeAxis;         // the time of each point: the first channel's
};

// The channel read from path (its kind given), named name, whose header is
// h: its volts made from the header, no checksums yet.
ChannelDescription describeChannel(const std::string& path, const std::string& name, InputKind kind,
                                   const WaveformHeader& h, bool extended);

// The record of those channels (one or more), of points points each, on
// the first channel's time axis.
RecordDescription describeRecord(std::vector<ChannelDescription> channels, std::uint32_t points);
