// SPDX-License-Identifier: Apache-2.0
// The audio export: a RIFF WAVE file of 16-bit PCM, one channel, whose
// samples are the waveform's own values v (8-bit data as its 16-bit v), at
// the sample rate that the seconds per point give.
#pragma once

#include <cstdint>
#include <memory>

#include "writers/export_writer.h"

// Whether a record of points samples fits a WAV file: every RIFF size is
// 32 bits, and the RIFF chunk holds 36 + 2 x points bytes.
bool wavSizeFits(std::uint32_t points);

std::unique_ptr<OutputWriter> makeWavWriter(Conversion& c);
