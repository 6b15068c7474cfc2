// SPDX-License-Identifier: Apache-2.0
// Builders of waveform files for the examples, the tests, the fuzz seeds and
// the benchmark: binary waveform files of both forms, laid out field by
// field, and ISF files from a preamble text. Samples come from a function of
// the index, so files of any length stream in constant memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "header/waveform_header.h"

using Bytes = std::vector<unsigned char>;
using ByteSink = std::function<void(const unsigned char*, std::size_t)>;
// Short form: the 16-bit sample word; extended form and ISF 8-bit: the byte
// in the low 8 bits.
using SampleFn = std::function<std::uint16_t(std::uint64_t)>;

// A header that describes a plain capture: Ch1, DC coupling, 100 mV/div,
// 200 us per point, Sample mode, trigger at 50 %.
WaveformHeader exampleHeader(std::uint32_t points);

// The packed big-endian image of h: 124 bytes, or 196 for the extended form
// (reserved bytes 152..183 zero).
Bytes packImage(const WaveformHeader& h, bool extended);

struct WfmSpec {
    WaveformHeader header{};  // recordLength or acqLength and acqCharge give the sizes
    bool extended = false;
    bool colon = false;        // a leading ':'
    Bytes leadingCharge;       // default: zeros of the form's length
    Bytes trailingCharge;
    bool corruptChecksum = false;  // store the sum plus one
};

// Writes a complete binary waveform file; returns the checksum it computed.
unsigned emitWfm(const WfmSpec& spec, const SampleFn& sample, const ByteSink& sink);

// The same file in memory.
Bytes buildWfm(const WfmSpec& spec, const std::vector<std::uint16_t>& samples);

// An ISF preamble for a plain capture with `points` samples of one or two
// bytes, ending with the curve block header.
std::string isfPreamble(std::uint32_t points, bool twoBytes, bool lsb);

// Writes preamble, then `points` samples of one or two bytes (two-byte
// samples in the byte order lsb names).
void emitIsf(const std::string& preamble, std::uint64_t points, bool twoBytes, bool lsb, const SampleFn& sample,
             const ByteSink& sink);

Bytes buildIsf(const std::string& preamble, const std::vector<std::uint16_t>& samples, bool twoBytes, bool lsb);

// A sine of a few periods in the signed sample range, for examples.
std::uint16_t sineWord(std::uint64_t index, std::uint64_t points);

// The sine's words for a record of points samples; with byteSamples, their
// high bytes, as one-byte samples are stored.
std::vector<std::uint16_t> sineSamples(std::uint32_t points, bool byteSamples);

// A sink that appends to a FILE with a large buffer.
ByteSink fileSink(std::FILE* out);
