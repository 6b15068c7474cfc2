// SPDX-License-Identifier: Apache-2.0
// The csv kind of several channels (one record's csv is a form of the
// letters, writers/form_writer.h).
#pragma once

#include <memory>

class MergedWriter;
struct FormOptions;

// The writer of a merged record's channels; without the form's header line,
// the lines of the points alone (--no-header).
std::unique_ptr<MergedWriter> makeMergedCsvWriter(const FormOptions& form);
