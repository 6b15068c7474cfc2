// SPDX-License-Identifier: Apache-2.0
// The merged record as a npy file.
#include "writers/merged_writer.h"

std::unique_ptr<MergedWriter> makeMergedNpyWriter()
{
    return nullptr;
}
