// SPDX-License-Identifier: Apache-2.0
// The description of a record that the writers of K channels write: the
// volts and the time axis made from the headers, once, as every writer
// reads them.
#include "writers/record_description.h"

#include <utility>

ChannelDescription describeChannel(const std::string& path, const std::string& name, InputKind kind,
                                   const WaveformHeader& h, bool extended)
{
    ChannelDescription channel;
    channel.path = path;
    channel.name = name;
    channel.kind = kind;
    channel.header = h;
    channel.extended = extended;
    channel.volts = VoltScale(h);
    return channel;
}

RecordDescription describeRecord(std::vector<ChannelDescription> channels, std::uint32_t points)
{
    RecordDescription record;
    record.channels = std::move(channels);
    record.points = points;
    if (!record.channels.empty())
        record.timeAxis = TimeAxis(record.channels[0].header, record.channels[0].extended);
    return record;
}
