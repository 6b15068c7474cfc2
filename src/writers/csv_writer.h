// SPDX-License-Identifier: Apache-2.0
// The csv kind of several channels (one record's csv is a form of the
// letters, writers/form_writer.h), and the csv header line of both.
#pragma once

#include <memory>
#include <string>
#include <vector>

class MergedWriter;
struct FormOptions;

// The writer of a merged record's channels; without the form's header line,
// the lines of the points alone (--no-header); with its separators.
std::unique_ptr<MergedWriter> makeMergedCsvWriter(const FormOptions& form);

// A csv line naming the columns, the delimiter between the names, ended by
// CR LF. A name holding the delimiter, a '"', CR or LF (a merged channel is
// named after its file) stands between '"', each '"' in it doubled; the
// others as they are.
std::string csvColumnsLine(const std::vector<std::string>& names, char delimiter);
