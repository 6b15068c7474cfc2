// SPDX-License-Identifier: Apache-2.0
// Shared by the fuzz targets: a quiet process, a private scratch directory,
// and settings chosen by one input byte so that every writer path is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FuzzInput { wfm, isf };

// Once per process: standard output goes to /dev/null, and the program's
// standard error stream is pointed at /dev/null too, so the runs are quiet
// while the fuzzer's own lines and the sanitizer reports (written to file
// descriptor 2) still show.
void quietProcess();

// The scratch directory of this process (under /dev/shm when there is one),
// created on first use and removed at exit.
const std::string& scratchDir();

// Returns every setting, the header record, its image and the reader flags
// to their program-start state, then applies the option strings that the
// selector byte names for an input of this kind (0x85 and 0x86 under the
// mask 0x87 choose the JSON and the picture export; 0x87 with bits 3-4 at
// 1, 2 or 3 the .npy, .wav and .sr exports). Returns the options applied,
// space-separated, for the regression test's messages.
std::string chooseSettings(std::uint8_t selector, FuzzInput kind);

// Writes the bytes to scratchDir()/in.<ext> and returns that path.
std::string writeScratchInput(const std::uint8_t* data, std::size_t size, FuzzInput kind);

// Removes the input and every output that a conversion of it can create.
void removeScratchFiles();

struct FuzzOutcome {
    int status = 0;              // 0 for a success, the exit status 1 of an early end, else nonzero
    bool ended = false;          // the file was ended early (a failure that says all)
    bool outputCreated = false;  // an output file was there afterwards
    std::vector<unsigned char> wfmOutput;  // the binary waveform file an ISF input became
    std::string exportText;      // the file an export made (.svg, .json, .npy, .wav, .sr)
    bool strayFiles = false;     // anything but the input was left in the scratch directory
};

// One whole conversion of the bytes as the selector byte chooses, the way the
// file pass does it: settings applied, the reader called in a fresh
// conversion, its Status taken as the file pass takes it. Leaves the scratch
// directory empty; the settings and the record the reader read stay for the
// target's checks.
FuzzOutcome convertFuzzInput(const std::uint8_t* data, std::size_t size, FuzzInput kind);

// The bodies of the four targets. Each returns false when the code under
// test broke one of its own promises (the targets then abort); crashes and
// sanitizer reports show by themselves. The readers' promises: nothing but
// the input and the output is left in the scratch directory (an export that
// fails leaves no temporary); an early end has exit status 1; a success has
// created an output exactly when one was asked for (an export's as its
// format requires), and has read every sample the header declares (a binary
// waveform file is then at least as long as the container it describes). An
// ISF input converted into a binary waveform file (-w, -x, nothing else in
// the file) gives a valid container: count, span, size, zero charge blocks
// and checksum agree with its header image and samples.
bool fuzzWfmReader(const std::uint8_t* data, std::size_t size);
bool fuzzIsfReader(const std::uint8_t* data, std::size_t size);

// The first byte chooses the token limit (below 1, inside 1..1024 and above
// it); the rest is the preamble, read through a memory stream until the
// tokenizer reports its end. The token buffer is exactly tokenBufferSize on
// the heap, so that any overrun is caught; every token must be terminated
// within its limit, and every token but the last must consume input.
bool fuzzIsfTokenizer(const std::uint8_t* data, std::size_t size);

// The input split at NUL bytes is the argument list after the program's
// name. No file is opened: after a successful pass only the naming of each
// file argument is exercised (extension, output name, the refusals). The
// settings must come out as flags of 0 or 1 with vertDiv 1 or 256, the
// extension at most three characters without a lower-case letter, and an
// output name the stem plus a three-letter lower-case extension (an export
// kind's own, which for JSON has four).
bool fuzzOptionPass(const std::uint8_t* data, std::size_t size);
