// SPDX-License-Identifier: Apache-2.0
// The sigrok export: a session file (.sr, format version 2) that sigrok-cli
// and PulseView open, holding one analog channel named after the
// waveform's source, the volts as 32-bit floats, and the sample rate.
#pragma once

#include <memory>

#include "writers/export_writer.h"

// The writer; null when this build has no ZIP library to write the archive.
std::unique_ptr<OutputWriter> makeSigrokWriter(Conversion& c);
