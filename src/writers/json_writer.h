// SPDX-License-Identifier: Apache-2.0
// The JSON export: one JSON object (RFC 8259) describing the waveform, for
// scripts. Its members: the input's name and kind ("short form", "extended
// form" or "ISF"), the summary line, the number of points, seconds per
// point, the times of the first and last point, volts per division, for a
// binary waveform file the stored and the computed checksum and whether they
// match; then every field of the header record under its own name (the
// extended form's fields only for that form). The six fields that hold a
// code are objects {"code": N, "name": "..."}. Doubles are written in the
// shortest form that reads back to the same double; NaN and infinities,
// which JSON cannot hold, are null. Text is valid UTF-8 whatever the input
// held.
#pragma once

#include <memory>

#include "writers/export_writer.h"

std::unique_ptr<OutputWriter> makeJsonWriter(Conversion& c);
