// SPDX-License-Identifier: Apache-2.0
// The audio export: a RIFF WAVE file of 16-bit PCM, one channel, whose
// samples are the waveform's own values v (8-bit data as its 16-bit v), at
// the sample rate that the seconds per point give.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "writers/export_writer.h"

class MergedWriter;
struct FormOptions;

// Whether a record of points samples fits a WAV file: every RIFF size is
// 32 bits, and the RIFF chunk holds 36 + 2 x points bytes.
bool wavSizeFits(std::uint32_t points);

std::unique_ptr<OutputWriter> makeWavWriter(Conversion& c);

// The writer of a merged record's channels.
std::unique_ptr<MergedWriter> makeMergedWavWriter(const FormOptions& form);

// Why the waveform cannot be a WAV file: no sample rate, or too many
// samples; empty when it can.
std::string wavRefusal(Conversion& c);

// The same for a record of points frames of channels samples each.
bool wavSizeFits(std::uint32_t points, unsigned channels);

// The 44 bytes before the samples of a plain PCM file (format tag 1) of
// 16-bit samples: channels interleaved, rate frames a second, points
// frames (wavSizeFits checked).
void wavHeader(unsigned char (&header)[44], std::uint32_t rate, unsigned channels, std::uint32_t points);
