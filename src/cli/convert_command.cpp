// SPDX-License-Identifier: Apache-2.0
// `veltrane convert`: the inputs of the line, where each output goes, the
// files converted side by side with their messages in the line's order, and
// the count at the end.
#include "cli/commands.h"

int runConvert(const ConvertRequest&)
{
    return 1;
}
