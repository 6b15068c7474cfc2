// Output naming: the extension that picks an input's reader, and the name
// of the file a conversion writes. A leaf of the driver that the readers
// call while they convert.
#pragma once

#include <string>

// The upper-cased extension of a name: at most three characters after the
// first '.' of its last path component (after the last '/'); empty when
// that component has no '.'.
std::string fileExtension(const char* name);

enum class InputKind { wfm, isf };

// The output file's name for an input: the argument through the first '.'
// of its last path component, then the extension that the settings (or the
// export kind chosen by a long option) give. Ends the program for a binary
// waveform input while `wfm` is set, and for an ISF input that the settings
// would turn into ISF again; the export kinds are never refused.
std::string outputName(const char* path, InputKind kind);
