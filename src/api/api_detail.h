// SPDX-License-Identifier: Apache-2.0
// The library's inside: what the public calls in veltrane.cpp work out by
// themselves (the kind's settings, the checks of the form options, the
// header record as the library shows it, the csv header line) and the
// calls through which they reach the conversion code, inputKindOf,
// convertWith and openReader, which core_calls.cpp implements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <veltrane/veltrane.h>

#include "core/kind_plan.h"
#include "core/measurement.h"
#include "core/naming.h"
#include "core/settings.h"
#include "header/waveform_header.h"

namespace veltrane {

// What Reader reads from: a record's description, then its samples in
// blocks.
class Reader::Source {
public:
    virtual ~Source() = default;
    virtual const Description& description() const = 0;
    // As Reader::next; maxPoints is at least 1.
    virtual bool next(Block& block, std::size_t maxPoints) = 0;
    virtual std::optional<Checksum> checksum() const = 0;
    // Throws the Error of a file too short for the samples its header
    // counts, found from its size before any sample is read.
    virtual void checkSize() = 0;
};

namespace detail {

// The plan of a kind with the options, for writing output. Throws Error
// (name output, EINVAL) for an unknown kind or a form option that does not
// apply to it.
KindPlan planFor(const std::string& kind, const Options& options, const std::string& output);

// The reader that an input's first bytes pick, whatever its name says, as
// for `veltrane convert`; throws Error (name path) for a file that cannot
// be read or is no waveform file (0).
InputKind inputKindOf(const std::string& path);

// Throws Error when the plan refuses an input of that kind (isf from ISF,
// wfm from a binary waveform file), as the program does.
void checkInputKind(const KindPlan& plan, InputKind kind, const std::string& input);

// The header record as the library shows it, from the record and its
// extended flag.
Header headerFrom(const WaveformHeader& record, bool extended);

// The kind's name that --json gives an input.
std::string kindName(InputKind kind, bool extended);

// Converts input (of that kind) into output as the plan
// says, writing output whole or not at all. Returns the checksums of a
// binary waveform file, empty for ISF input, and the warnings. Throws Error.
Converted convertWith(const std::string& input, InputKind kind, const std::string& output, const KindPlan& plan);

// The same for standard input, of the kind its first bytes give (refused
// as checkInputKind refuses it); where it is a regular file, output is
// never that file.
Converted convertStandardInput(const std::string& output, const KindPlan& plan);

// Opens input for reading block by block, its kind seen from its first
// bytes (a pipe is copied first).
// Throws Error.
std::unique_ptr<Reader::Source> openReader(const std::string& input);

// The figures of the record of input (a pipe is copied first), and its
// warnings, each "NAME: TEXT". Throws Error.
::Measurements measureInput(const std::string& input, std::vector<std::string>& warnings);

// The Error of an exception other than Error that a call on the file name
// met: a lack of memory (ENOMEM), a system_error with its number.
Error errorOfException(const std::string& name, const std::exception& e);

// What call returns, any exception it throws an Error of name.
template <typename Call>
auto guarded(const std::string& name, Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw errorOfException(name, e);
    }
}

}  // namespace detail
}  // namespace veltrane
