// SPDX-License-Identifier: Apache-2.0
// Output naming: the extension that picks an input's reader, and the name
// of the file a conversion writes. A leaf of the driver that the readers
// call while they convert.
#pragma once

#include <cstddef>
#include <string>

#include "core/status.h"
#include "core/settings.h"
#include "platform/path_rule.h"

// The upper-cased extension of a name: at most three characters after the
// first '.' of its last path component; empty when that component has no
// '.'.
std::string fileExtension(const char* name, PathRule rule = hostPathRule);

enum class InputKind { wfm, isf };

// The kind of input that a name's extension (fileExtension) gives, as the
// classic command line has always read it: WFM and WF1 a binary waveform
// file, ISF an ISF file. False for any other extension.
bool inputKindOfName(const char* name, InputKind& kind, PathRule rule = hostPathRule);

// The input's kind as --json and the library name it: "ISF", "short form"
// or "extended form".
const char* inputKindName(InputKind kind, bool extended);

// The output file's name for an input: the argument through the first '.'
// of its last path component, then the extension that the settings (or the
// export kind chosen by a long option) give.
std::string outputName(const char* path, InputKind kind, const ConversionSettings& settings,
                       PathRule rule = hostPathRule);

// The refusal of a form the input is not converted into: a binary waveform
// input while `wfm` is set ("Can't convert .WFM file to .WFM file"), an ISF
// input that the settings would turn into ISF again; the export kinds are
// never refused. A success otherwise.
Status refuseOutputForm(const char* path, InputKind kind, const ConversionSettings& settings);
