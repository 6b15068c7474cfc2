// SPDX-License-Identifier: Apache-2.0
// The start of the Python scripts that read the JSON the program writes:
// it imports json and sys and defines strict_json(text), which parses a
// JSON text as RFC 8259 has it and fails on anything else (NaN and the
// infinities, a name repeated within an object). Objects come back as
// lists of (name, value) pairs in the file's order.
#pragma once

extern const char* const strictJsonPython;
