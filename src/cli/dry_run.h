// SPDX-License-Identifier: Apache-2.0
// `veltrane convert --dry-run`: what the line would do, said on standard
// output and not done. Each input that would be converted gets the line of
// --verbose ("IN -> OUT"), each that would be skipped "OUT: exists; would
// skip", each that would fail its message on standard error as the run
// gives it; a last line counts them ("3 to convert, 1 to skip", then ", 1
// failed" where any would fail). Nothing is written, no folder is made, no
// temporary is made, and no sample is read: an input fails here when the
// walk or the naming fails it, when it cannot be opened, or when its first
// bytes are no waveform file's (or of one the kind refuses), and an output
// fails when it is one of the inputs. A header or samples that the run
// would find faulty are not looked at, nor whether an output's folder can
// be made or its file written. Standard input and a pipe are not read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/batch_plan.h"

// The counts of a dry run.
struct DryRunCounts {
    std::size_t toConvert = 0;
    std::size_t toSkip = 0;
    std::size_t failed = 0;
};

// The count line, unless quiet; the status: 1 when any would fail, else 0.
int dryRunCounts(const ConvertRequest& request, const DryRunCounts& counts, RunFiles& run);

// The jobs of a batch as planned, said in order; the status.
int dryRunBatch(const std::vector<PlannedJob>& jobs, const KindPlan& plan, const ConvertRequest& request,
                RunFiles& run);

// The one output of --merge from the inputs walked, "IN, IN -> OUT" or its
// skip; the first input that would fail fails it. The status.
int dryRunMerged(const ConvertRequest& request, const std::vector<std::string>& paths, RunFiles& run);

// One capture of an HDF5 archive: its input as the walk gave it and its
// group in the file.
struct ArchiveCapture {
    InputEntry entry;
    std::string group;
};

// The archive of `-t h5` from the captures walked, in the run's order: the
// output first ("OUT: exists; would skip", which skips it whole), then each
// capture as --verbose names it ("IN -> OUT /GROUP") or its failure, and
// the count line, which counts the captures. The status.
int dryRunArchive(const ConvertRequest& request, const std::vector<ArchiveCapture>& captures, RunFiles& run);
