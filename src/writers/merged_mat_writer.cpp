// SPDX-License-Identifier: Apache-2.0
// The merged record as a mat file.
#include "writers/merged_writer.h"

std::unique_ptr<MergedWriter> makeMergedMatWriter()
{
    return nullptr;
}
