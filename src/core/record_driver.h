// SPDX-License-Identifier: Apache-2.0
// The one sequence of a conversion, for every face (the classic command
// line, `convert`, the library and the Python module): the input opened and
// recorded, the output named, the input's module reading the header, the
// classic line's messages in the order the input's format has always given
// them (the header dump, -i, "Creating ...", the refusals, --info's line),
// the output opened (checked, through a temporary where asked), the
// writer's life (start, preamble, the header of the samples, the samples,
// the end), the input's trailer with its checksum warning, and the closing
// of input and output. Nothing is printed but through the conversion's
// messages; what failed comes back as a Status.
#pragma once

#include <string>

#include "core/conversion.h"
#include "core/naming.h"
#include "core/status.h"
#include "core/streams.h"

// Converts the input at path, read as the kind given, with the
// conversion's settings into outName, or, when outName is empty, into the
// output named after the input (outputName, after refuseOutputForm).
// Returns a success when converted (a checksum mismatch is only noted, and
// kept in c.sums; with no output asked for, "No data was converted"), or
// what failed: the open of the input (its text as the reason), a fault in
// the data, a refusal, the error number of a failed read (EIO for a file
// that ends early) or write. A failure whose classic line says all has
// saidAll set.
Status convertInput(Conversion& c, const char* path, InputKind kind, std::string outName = {});

// The same for the input open in in (at its start), named name in every
// message and output.
Status convertInput(Conversion& c, FilePtr in, const char* name, InputKind kind, std::string outName = {});
