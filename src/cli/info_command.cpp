// SPDX-License-Identifier: Apache-2.0
// `veltrane info`: a description of each input, for a person or as JSON
// Lines.
#include "cli/commands.h"

int runInfo(const InfoRequest&)
{
    return 1;
}
