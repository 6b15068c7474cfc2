// SPDX-License-Identifier: Apache-2.0
// The picture export: a standalone SVG 1.1 image of the whole record, drawn
// like the scope's screen. The graticule has 8 vertical divisions of 6400
// steps of the sample's own value v each (25 steps of an 8-bit sample), with
// v = 0 on the marked centre line, and 10 horizontal divisions across the
// record: sample i of N stands at i / N of the width, so the left edge is
// the time of the first sample and the right edge that time plus N sample
// intervals. A value beyond 4 divisions is drawn on the edge it passed.
//
// Up to one point per pixel column the trace is a line through the points;
// a longer record is drawn as one vertical stroke per column from its lowest
// to its highest sample (reaching back to the last sample of the column
// before, so that the trace has no gaps): a spike one sample wide shows at
// any length, and the file's size depends only on the picture's width.
//
// Labels: the input's name, the summary line, volts and seconds per
// division, the volts of the top, centre and bottom lines, the times at the
// left and right edges, and a mark at the trigger (T = 0) when it lies
// within the record. The summary line is the one -i prints; every other
// number is written one way, a space between it and its prefixed unit
// ("400 mVolts", "0 Volts", "8 ms/div"). The summary counts 50 points a
// division, the picture spreads the record over 10: where the two give
// different times per division, the picture's says so ("8 ms/div (record
// spread over 10 div)"). Text from the input is valid UTF-8, escaped.
#pragma once

#include <memory>

#include "writers/export_writer.h"

class MergedWriter;
struct FormOptions;

std::unique_ptr<OutputWriter> makeSvgWriter(Conversion& c);

// The writer of a merged record's channels.
std::unique_ptr<MergedWriter> makeMergedSvgWriter(const FormOptions& form);
