// SPDX-License-Identifier: Apache-2.0
// The VELTRANE library: reads the waveform files of digital storage
// oscilloscopes (binary .wfm/.wf1 files of the short and the extended form,
// and ISF files) and converts them into the same outputs as the veltrane
// program, byte for byte.
//
//     #include <veltrane/veltrane.h>
//
//     veltrane::Waveform w = veltrane::read("run1.wfm");    // throws veltrane::Error
//     std::cout << w.summary << '\n';                       // "Ch1, DC coupling, ..."
//     veltrane::convert("run1.wfm", "out/run1.npy", "npy");
//
// Every call is safe on several threads at once. What the library writes
// does not depend on the program's locale (a program that called
// setlocale(LC_ALL, "") still gets "0.1", never "0,1"), and the library
// installs no signal handlers. Nothing is printed: every failure is thrown
// as a veltrane::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the shared library exports: the calls below, nothing of its inside.
#if defined(_WIN32)
#define VELTRANE_API
#else
#define VELTRANE_API __attribute__((visibility("default")))
#endif

namespace veltrane {

// A failed read or conversion. what() is "NAME: REASON", the text that
// `veltrane convert` prints after "veltrane: ": NAME is the file whose
// operation failed (the input, or the output when creating or writing it
// failed), REASON says why in words a user can act on.
class VELTRANE_API Error : public std::runtime_error {
public:
    Error(std::string name, std::string reason, int error);

    // The file whose operation failed.
    const std::string& name() const noexcept { return name_; }
    // Why, without the name.
    const std::string& reason() const noexcept { return reason_; }
    // The error number of the failed call (ENOENT, EACCES, ENOSPC, ...;
    // EIO for a file that ends before its data does, EINVAL for a kind or
    // form option that does not apply, ENOMEM for memory that could not be
    // had); 0 for a fault in the data that no call reported (not a
    // waveform file, a header or preamble that cannot be read).
    int error() const noexcept { return error_; }

private:
    std::string name_;
    std::string reason_;
    int error_;
};

// A coded header field: its number and the name the program gives it
// ("DC", "Volts", "Ch1", "Sample", ...; "Unknown" for a number it does not
// know).
struct Code {
    std::int16_t code = 0;
    std::string name;
};

// Every field of the header record, named as --json names them. The
// fields between `standard` and `cHeaderIndex` exist in the extended form
// of a binary waveform file only (`extended`); elsewhere they are 0. For an
// ISF input the record holds what the preamble gives, as for --json.
struct Header {
    bool extended = false;  // the extended form ("LLWF1"); --json "kind": "extended form"

    double vertPos = 0;
    double horzPos = 0;
    double vertZoom = 0;
    double horzZoom = 0;
    Code acqMode;
    Code minMaxFormat;
    double duration = 0;
    Code vertCpl;
    Code horzUnit;
    double horzScalePerPoint = 0;
    double horzOffset = 0;
    Code vertUnit;
    double vertOffset = 0;
    double vertPosDiv = 0;
    double vertGain = 0;
    std::uint32_t recordLength = 0;
    std::int16_t trigPos = 0;
    std::int16_t invertState = 0;
    std::int16_t sampleDensity = 0;
    std::int16_t burstSegmentLength = 0;
    Code sourceWfm;
    std::int16_t videoTrigLineNumber = 0;
    std::int16_t field = 0;
    std::int16_t frameSize = 0;
    double lineWidth = 0;
    std::int16_t standard = 0;
    // Extended form only.
    std::uint32_t acqLength = 0;
    double acqZoom = 0;
    double acqTrigPos = 0;
    double recordStartInAcq = 0;
    double acqTrigPosRelRecLen = 0;
    std::int16_t acqCharge = 0;
    std::int16_t acqState = 0;
    // Both forms again.
    std::int16_t cHeaderIndex = 0;
    std::int16_t interpType = 0;
    std::int16_t ttOffset = 0;
    std::int16_t acqModeAndDigInfo = 0;
    std::int16_t realPointOffset = 0;
    std::int16_t realPointSpacing = 0;
};

// The 16-bit checksum of a binary waveform file: the one it stores and the
// one its bytes give. A mismatch is no failure (the program converts the
// file and warns); it is told here.
struct Checksum {
    unsigned stored = 0;
    unsigned computed = 0;
    bool match() const noexcept { return stored == computed; }
};

// What a waveform file says about itself, before its samples.
struct Description {
    std::string input;    // the path as given
    std::string kind;     // "short form", "extended form" or "ISF", as --json
    std::string summary;  // the one-line summary: "Ch1, DC coupling, 100.0mV/div, ..."
    std::uint64_t points = 0;  // samples in the record
    Header header;
    // What the file is warned of without failing, each "NAME: TEXT" as
    // `veltrane convert` prints it after "veltrane: ": an ISF preamble
    // without NR_PT, or whose NR_PT samples do not fill its curve block
    // ("c.isf: the curve block holds 999 bytes; NR_PT 500 of 1 byte gives
    // 500"; the samples are read as NR_PT says). A checksum is told in
    // Waveform::checksum and Reader::checksum.
    std::vector<std::string> warnings;
};

// A whole waveform in memory.
struct Waveform : Description {
    // Sample k's time in seconds and value in volts: the doubles of the
    // spreadsheet line (-l) and of the .npy file.
    std::vector<double> time;
    std::vector<double> volts;
    // The samples' own values, signed 16-bit; one-byte samples stand in the
    // high byte (the volts scale counts 256 steps per byte step).
    std::vector<std::int16_t> codes;
    // The file's checksums; empty for an ISF input, which has none.
    std::optional<Checksum> checksum;
};

// Reads the whole file at path. Throws Error when it cannot be opened or
// read, or is not a complete waveform file; a file shorter than the
// samples its header counts fails before memory is taken for them.
VELTRANE_API Waveform read(const std::string& path);

// The pulse and level figures of a record, as `veltrane info --measure`
// gives them, in the record's volts (those of Waveform::volts) and
// seconds (of Waveform::time). A figure that the record does not define is
// empty: a flat record or one of one point has no levels and nothing
// below them, a record of no points no figure at all.
struct Measurements {
    std::optional<double> min;         // the lowest and highest volts
    std::optional<double> max;
    std::optional<double> peakToPeak;  // max - min
    std::optional<double> mean;
    std::optional<double> rms;         // the square root of the mean of the squares
    std::optional<double> acRms;       // the same of (v - mean)
    // The state levels by the histogram method: the record's range in 256
    // bins, low the mean of the fullest bin of the lower half, high that
    // of the upper half.
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> amplitude;   // high - low
    std::optional<double> overshoot;   // (max - high) / amplitude, in percent
    std::optional<double> undershoot;  // (low - min) / amplitude, in percent
    // The edges between the low state (at or below 10 % of the amplitude)
    // and the high state (at or above 90 %).
    std::uint64_t risingEdges = 0;
    std::uint64_t fallingEdges = 0;
    std::optional<double> riseTime;       // the mean 10 % to 90 % time of the rising edges
    std::optional<double> fallTime;       // the mean 90 % to 10 % time of the falling edges
    std::optional<double> period;         // from the 50 % times of the first and the last rising edge
    std::optional<double> frequency;      // 1 / period
    std::optional<double> positiveWidth;  // the mean time from a rising edge to the falling one after it, at 50 %
    std::optional<double> negativeWidth;  // the mean time from a falling edge to the rising one after it
    std::optional<double> dutyCycle;      // positiveWidth / period, in percent
    // What the file is warned of, as Description::warnings; also where the
    // header's vertical scale makes volts that are not finite (then no
    // figure is given).
    std::vector<std::string> warnings;
};

// Measures the record of the file at path (a pipe is copied first),
// reading its samples twice in constant memory. Throws Error when it
// cannot be read or is not a complete waveform file, and for an envelope
// record (pairs of a minimum and a maximum), which is not measured.
VELTRANE_API Measurements measure(const std::string& path);

// Consecutive samples of a record, as Reader::next gives them.
struct Block {
    std::uint64_t first = 0;  // the index of the block's first sample
    std::vector<double> time;
    std::vector<double> volts;
    std::vector<std::int16_t> codes;
    std::size_t size() const noexcept { return codes.size(); }
};

// Reads a record block by block, in memory of the block's size whatever
// the record's length:
//
//     veltrane::Reader r("big.wfm");
//     std::cout << r.description().summary << '\n';
//     veltrane::Block b;
//     while (r.next(b))
//         use(b.first, b.time, b.volts, b.codes);
//     if (r.checksum() && !r.checksum()->match()) ...
class VELTRANE_API Reader {
public:
    // Opens the file and reads its header. Throws Error.
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The header, the summary line and the number of samples.
    const Description& description() const noexcept;

    // Fills block with the next at most maxPoints samples (maxPoints 0 is
    // taken as 1). Returns false, with block empty, once every sample was
    // given. Throws Error when the file ends early or cannot be read.
    bool next(Block& block, std::size_t maxPoints = 65536);

    // The file's checksums once next has returned false; empty before and
    // for an ISF input.
    std::optional<Checksum> checksum() const;

    class Source;  // what the library reads from

private:
    std::unique_ptr<Source> source_;
};

// The byte order of 16-bit binary samples.
enum class ByteOrder { lsbFirst, msbFirst };

// How ISF samples are written: binary, or as ASCII decimal text.
enum class Encoding { binary, ascii };

// The form options of a conversion. Each one applies to some kinds only; a
// value other than its default given to a kind it does not apply to is an
// error (EINVAL):
//   bits          8 or 16   isf, raw, ascii
//   byteOrder               isf and raw, with 16-bit binary samples
//   encoding                isf
//   headerLine              csv
//   delimiter               csv
//   decimalComma            csv, with any delimiter but ','
struct Options {
    int bits = 16;
    ByteOrder byteOrder = ByteOrder::lsbFirst;
    Encoding encoding = Encoding::binary;
    bool headerLine = true;  // csv: a first line naming the columns, "Time (s),Ch1 (Volts)"
    // csv: the character between the columns, ',', ';' or '\t' (another is
    // an error); '\0' for the default: ',', or ';' with decimalComma.
    char delimiter = '\0';
    // csv: every number with a decimal comma: "-4,980000000e-02;0,0113125".
    bool decimalComma = false;
};

// What convert gives back: the input's checksums, as an optional that is
// empty for ISF input (which has none), and its warnings, as
// Description::warnings.
struct Converted : std::optional<Checksum> {
    std::vector<std::string> warnings;
};

// Converts the file input into the file output, in the kind named:
//   csv      time and volts lines, after a header line unless options say not
//   npy wav sr svg json     NumPy array, WAV audio, sigrok session, SVG picture, JSON object
//   mat      a MATLAB/Octave file: time, volts, codes, the header, summary, source
//   isf      an ISF file (binary waveform input)
//   wfm      a binary waveform file (ISF input)
//   raw      the samples' bytes alone
//   ascii    the samples as ASCII decimal text
//   mathcad  a Mathcad data file
//   pwl      a piecewise-linear source for SPICE: "TIME VOLTS" lines from 0 s
// The bytes are the program's for the same input. The output is written
// whole or not at all: it appears (replacing a file of that name) only
// once complete, and on a failure an existing file is left as it was. No
// folder is created. Input "-" is standard input, its kind seen from its
// first bytes; where it is a regular file, output is never that file.
// Returns the file's checksums (empty for ISF input) and warnings. Throws
// Error.
VELTRANE_API Converted convert(const std::string& input, const std::string& output, const std::string& kind,
                               const Options& options = {});

// The names of the kinds that convert takes, in the order above.
VELTRANE_API const std::vector<std::string>& kinds();

// The library's version, "2.1.0".
VELTRANE_API const char* version() noexcept;

}  // namespace veltrane
