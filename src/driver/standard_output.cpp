// SPDX-License-Identifier: Apache-2.0
// The standard descriptors at the start of a run. Flushing and checking
// standard output is RunFiles' (core/output_file.h); the classic functions
// are in output_bridge.cpp.
#include "driver/standard_output.h"

#include "platform/platform.h"

void takeClosedStandardDescriptors()
{
    platform::takeClosedStandardDescriptors();
}
