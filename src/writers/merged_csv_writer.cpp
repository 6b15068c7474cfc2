// SPDX-License-Identifier: Apache-2.0
// The merged record as a csv file.
#include "writers/merged_writer.h"

std::unique_ptr<MergedWriter> makeMergedCsvWriter()
{
    return nullptr;
}
