// SPDX-License-Identifier: Apache-2.0
// The extension `veltrane._veltrane` of the Python package `veltrane`,
// which gives its names (python/veltrane/__init__.py): waveform files read
// into NumPy arrays, whole or a range of samples, described as the dict of
// `veltrane info --json`, measured as `veltrane info --measure` measures
// them, converted as `veltrane convert` converts them, and folders walked
// as `veltrane convert -r` walks them.
//
// Files are read and written with the interpreter's lock released, block by
// block; between blocks the lock is taken again to look for a pending signal,
// so that Ctrl+C raises KeyboardInterrupt in the middle of a long read. A
// failure's Status becomes an exception: the OSError subclass of its error
// number for a file that cannot be opened, read or written, and
// veltrane.FormatError for a file that is no waveform file, is cut short or
// cannot be converted. A checksum that does not match is a
// veltrane.ChecksumWarning, an ISF preamble whose NR_PT does not fit its
// curve block a veltrane.FormatWarning (as is a vertical scale whose volts
// are not finite, which leaves no figure to measure), and the data is
// given all the same.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "core/batch_plan.h"
#include "core/file_conversion.h"
#include "core/input_walk.h"
#include "core/job_pool.h"
#include "core/kind_plan.h"
#include "core/measurement.h"
#include "core/output_file.h"
#include "core/waveform_calls.h"
#include "header/code_tables.h"
#include "header/header_fields.h"
#include "platform/path_rule.h"
#include "platform/platform.h"
#include "writers/json_writer.h"
#include "writers/parallel_text.h"
#include "writers/sample_writer.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

// Samples read between two looks for a signal.
constexpr std::size_t readBlock = 1 << 20;

PyObject* formatErrorType = nullptr;
PyObject* checksumWarningType = nullptr;
PyObject* formatWarningType = nullptr;

// The most files that convert_many converts at once, as `veltrane convert
// -j` takes them.
constexpr long long mostJobs = 1024;

// A path argument (str, bytes or os.PathLike) as the bytes the system takes.
// ValueError for one with a NUL byte, which no system name holds.
std::string pathBytes(const py::handle& path)
{
    py::object bytes = py::module_::import("os").attr("fsencode")(path);
    std::string name = bytes.cast<std::string>();
    if (name.find('\0') != std::string::npos)
        throw py::value_error("embedded null byte");
    return name;
}

// The number of threads that the jobs argument asks for; 0 for None (one
// a processor). TypeError for what is no whole number, ValueError for one
// outside 1 to mostJobs.
unsigned jobsAsked(const py::object& jobs)
{
    if (jobs.is_none())
        return 0;
    py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(jobs.ptr()));
    if (!number)
        throw py::error_already_set();
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow == 0 && value == -1 && PyErr_Occurred() != nullptr)
        throw py::error_already_set();
    if (overflow != 0 || value < 1 || value > mostJobs)
        throw py::value_error("jobs is a whole number from 1 to " + std::to_string(mostJobs));
    return static_cast<unsigned>(value);
}

// A name from the core as Python shows file names.
py::object shownName(const std::string& name)
{
    return py::module_::import("os").attr("fsdecode")(py::bytes(name));
}

// Whether a failure with that error number is a fault of the file's
// contents or of the conversion asked: no error number, the end of the file
// met early (EIO, where the reader says the input ended early), or an input
// the kind refuses (EINVAL).
bool formatFault(int error, bool endedEarly)
{
    if (error == 0 || error == EINVAL)
        return true;
    return error == EIO && endedEarly;
}

// The exception of a failure of name: an OSError (Python picks the subclass
// from the error number) or a FormatError, each with errno, filename and
// the reason.
py::object failureException(const std::string& name, const std::string& reason, int error, bool endedEarly = false)
{
    py::object filename = shownName(name);
    if (!formatFault(error, endedEarly))
        return py::reinterpret_borrow<py::object>(PyExc_OSError)(error, reason, filename);
    py::object e = py::reinterpret_borrow<py::object>(formatErrorType)(py::str(filename) + py::str(": ") +
                                                                        py::str(reason));
    e.attr("errno") = error;
    e.attr("filename") = filename;
    e.attr("reason") = reason;
    return e;
}

// Raises the pending signal's exception if there is one.
void checkSignals()
{
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

[[noreturn]] void raise(const py::object& exception)
{
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

// Raises the failure s of a step on input. A signal that arrived meanwhile
// (and may have cut a read short) wins.
[[noreturn]] void raiseStatus(const Status& s, const std::string& input)
{
    checkSignals();
    raise(failureException(failureName(s, input), failureReason(s), shownError(s), s.endedEarly));
}

// Warns of a checksum that does not match (the two sums when known).
void warnChecksum(const std::string& name, const ChecksumCheck* sums)
{
    std::string text = py::str(shownName(name)).cast<std::string>() + ": bad checksum";
    if (sums != nullptr)
        text += " (stored " + std::to_string(sums->stored) + ", computed " + std::to_string(sums->computed) + ")";
    text += "; data may be invalid";
    if (PyErr_WarnEx(checksumWarningType, text.c_str(), 2) != 0)
        throw py::error_already_set();
}

// Warns of what else the input at name is warned of (each text without
// the name).
void warnFormat(const std::string& name, const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings) {
        std::string text = py::str(shownName(name)).cast<std::string>() + ": " + warning;
        if (PyErr_WarnEx(formatWarningType, text.c_str(), 2) != 0)
            throw py::error_already_set();
    }
}

// An input opened for reading, its kind from its first bytes.
std::unique_ptr<WaveformSource> openSource(const std::string& path, InputKind& kind)
{
    auto source = std::make_unique<WaveformSource>();
    Status s;
    {
        py::gil_scoped_release released;
        // A file that cannot seek (a pipe, a FIFO) is copied first; a
        // signal that cuts its read short is Python's to act on.
        InputFile input;
        input.interrupted = [] {
            py::gil_scoped_acquire held;
            return PyErr_CheckSignals() != 0;
        };
        std::uint64_t size = 0;
        s = input.openNamed(path);
        if (s.ok())
            s = sniffWaveformKind(input.stream().get(), path, kind, size);
        if (s.ok())
            s = source->open(std::move(input.stream()), path, kind);
    }
    if (PyErr_Occurred() != nullptr)
        throw py::error_already_set();
    if (!s.ok())
        raiseStatus(s, path);
    return source;
}

// An input opened for reading, as openSource opens it, whose file was
// found to hold every sample its header counts: arrays may be sized from
// that count.
std::unique_ptr<WaveformSource> openWholeSource(const std::string& path, InputKind& kind)
{
    std::unique_ptr<WaveformSource> source = openSource(path, kind);
    Status held;
    {
        py::gil_scoped_release released;
        held = source->checkSize();
    }
    if (!held.ok())
        raiseStatus(held, path);
    return source;
}

// Reads the next at most `most` samples' values into codes, with the lock
// released; the time and volts of each into time and volts when given.
// Returns the count (0 at the end, after the checksum). Raises a failure.
std::size_t readSamples(WaveformSource& source, std::int16_t* codes, double* time, double* volts, std::size_t most)
{
    std::size_t count = 0;
    Status s;
    {
        py::gil_scoped_release released;
        const std::uint32_t first = source.position();
        s = source.next(codes, most, count);
        if (s.ok() && time != nullptr) {
            const TimeAxis axis = source.timeAxis();
            const VoltScale scale = source.voltScale();
            for (std::size_t k = 0; k < count; ++k) {
                time[k] = axis.at(static_cast<std::uint32_t>(first + k));
                volts[k] = scale.at(codes[k]);
            }
        }
    }
    if (!s.ok())
        raiseStatus(s, source.path());
    return count;
}

// Every field of the header record, as --json names and lists them.
py::dict headerDict(const WaveformHeader& h, bool extended)
{
    py::dict fields;
    for (const HeaderField& f : headerFieldTable) {
        if (!f.shown(extended))
            continue;
        switch (f.type) {
        case FieldType::real: fields[f.name] = h.*f.real; break;
        case FieldType::count: fields[f.name] = h.*f.count; break;
        case FieldType::word:
            if (f.codes) {
                py::dict code;
                code["code"] = h.*f.word;
                code["name"] = symbolName(f.codes, h.*f.word);
                fields[f.name] = code;
            } else {
                fields[f.name] = h.*f.word;
            }
            break;
        case FieldType::reserved: break;
        }
    }
    return fields;
}

// A waveform read whole.
struct Waveform {
    py::object path;
    std::string kind;
    std::string summary;
    std::string source;
    std::uint32_t points = 0;
    double sampleInterval = 0;
    py::object sampleRate;
    py::object checksumOk;
    py::object time;
    py::object volts;
    py::object codes;
    py::object header;
};

py::object sampleRateObject(double interval)
{
    double rate = sampleRateOf(interval);
    return std::isfinite(rate) ? py::object(py::float_(rate)) : py::object(py::none());
}

Waveform readWaveform(const py::object& path)
{
    const std::string name = pathBytes(path);
    InputKind kind = InputKind::wfm;
    // The arrays are sized from the header's count only once the file was
    // found to hold that many samples.
    std::unique_ptr<WaveformSource> source = openWholeSource(name, kind);
    const std::size_t n = source->points();
    py::array_t<double> time(static_cast<py::ssize_t>(n));
    py::array_t<double> volts(static_cast<py::ssize_t>(n));
    py::array_t<std::int16_t> codes(static_cast<py::ssize_t>(n));
    double* t = time.mutable_data();
    double* v = volts.mutable_data();
    std::int16_t* c = codes.mutable_data();
    std::size_t done = 0;
    std::int16_t spare = 0;
    for (;;) {
        std::size_t most = n - done < readBlock ? n - done : readBlock;
        std::size_t count = most == 0 ? readSamples(*source, &spare, nullptr, nullptr, 1)
                                      : readSamples(*source, c + done, t + done, v + done, most);
        if (count == 0)
            break;
        done += count;
        checkSignals();
    }

    Waveform w;
    w.path = py::module_::import("os").attr("fspath")(path);
    w.kind = inputKindName(kind, source->extended());
    w.summary = source->summary();
    w.source = source->sourceName();
    w.points = source->points();
    w.sampleInterval = source->header().horzScalePerPoint;
    w.sampleRate = sampleRateObject(w.sampleInterval);
    const ConversionResult& r = source->result();
    w.checksumOk = r.checksumRead ? py::object(py::bool_(r.checksumMatched())) : py::object(py::none());
    w.time = std::move(time);
    w.volts = std::move(volts);
    w.codes = std::move(codes);
    w.header = headerDict(source->header(), source->extended());
    warnFormat(name, r.warnings);
    if (!r.checksumMatched())
        warnChecksum(name, &r.sums);
    return w;
}

std::string waveformRepr(const Waveform& w)
{
    std::string path = py::repr(w.path).cast<std::string>();
    return "<veltrane.Waveform " + path + ": " + w.source + ", " + std::to_string(w.points) + " points, " +
           py::repr(py::float_(w.sampleInterval)).cast<std::string>() + " s per point>";
}

// The record in blocks of (time, volts) arrays.
class Blocks {
public:
    Blocks(const py::object& path, std::size_t size) : name_(pathBytes(path)), size_(size), codes_(size)
    {
        InputKind kind = InputKind::wfm;
        source_ = openSource(name_, kind);
        warnFormat(name_, source_->result().warnings);
    }

    py::tuple next()
    {
        if (done_)
            throw py::stop_iteration();
        if (busy_)
            throw std::runtime_error("these blocks are being read on another thread");
        busy_ = true;
        struct Free {
            bool& busy;
            ~Free() { busy = false; }
        } free{busy_};

        checkSignals();
        const std::size_t left = source_->points() - source_->position();
        const std::size_t most = left < size_ ? left : size_;
        if (most == 0) {
            readSamples(*source_, codes_.data(), nullptr, nullptr, 1);
            done_ = true;
            const ConversionResult& r = source_->result();
            if (!r.checksumMatched())
                warnChecksum(name_, &r.sums);
            throw py::stop_iteration();
        }
        py::array_t<double> time(static_cast<py::ssize_t>(most));
        py::array_t<double> volts(static_cast<py::ssize_t>(most));
        std::size_t count = readSamples(*source_, codes_.data(), time.mutable_data(), volts.mutable_data(), most);
        if (count < most) {
            time.resize({static_cast<py::ssize_t>(count)});
            volts.resize({static_cast<py::ssize_t>(count)});
        }
        return py::make_tuple(std::move(time), std::move(volts));
    }

private:
    std::string name_;
    std::size_t size_;
    std::vector<std::int16_t> codes_;
    std::unique_ptr<WaveformSource> source_;
    bool done_ = false;
    bool busy_ = false;
};

py::object infoDict(const py::object& path)
{
    const std::string name = pathBytes(path);
    InputKind kind = InputKind::wfm;
    std::unique_ptr<WaveformSource> source = openSource(name, kind);
    std::vector<std::int16_t> codes(readBlock);
    while (readSamples(*source, codes.data(), nullptr, nullptr, codes.size()) != 0)
        checkSignals();
    const ConversionResult& r = source->result();
    WaveformDescription d{name, kind, source->header(), source->extended(), source->points(),
                          r.checksumRead ? &r.sums : nullptr};
    std::string line = waveformJson(d, JsonLayout::line, true);
    warnFormat(name, r.warnings);
    return py::module_::import("json").attr("loads")(py::bytes(line));
}

// The figures of the record at path as a dict of the members of `veltrane
// info --json`'s measurements object: a float, an int for the counts of
// edges, None where the record does not define the figure. The samples
// are read with the lock released; a signal between two blocks ends the
// reading and raises.
py::object measureDict(const py::object& path)
{
    const std::string name = pathBytes(path);
    InputKind kind = InputKind::wfm;
    std::unique_ptr<WaveformSource> source = openSource(name, kind);
    Measurements figures;
    std::string warning;
    Status s;
    {
        py::gil_scoped_release released;
        s = measureRecord(*source, figures, warning, [] {
            py::gil_scoped_acquire held;
            return PyErr_CheckSignals() != 0;
        });
    }
    if (PyErr_Occurred() != nullptr)
        throw py::error_already_set();
    if (!s.ok())
        raiseStatus(s, name);
    std::vector<std::string> warnings = source->result().warnings;
    if (!warning.empty())
        warnings.push_back(warning);
    warnFormat(name, warnings);
    py::dict dict;
    for (const FigureRow& row : figureRows) {
        if (row.count != nullptr)
            dict[row.name] = py::int_(figures.*row.count);
        else if (const std::optional<double>& value = figures.*row.figure; value)
            dict[row.name] = py::float_(*value);
        else
            dict[row.name] = py::none();
    }
    return std::move(dict);
}

// What the xarray backend opens a file with: its header record as read()
// gives it, summary, source, points and kind, and the time of every sample
// (the file's samples themselves are not read). Raises for a file cut
// short, warns as read() does of what the file is warned of.
py::dict describeRecord(const py::object& path)
{
    const std::string name = pathBytes(path);
    InputKind kind = InputKind::wfm;
    std::unique_ptr<WaveformSource> source = openWholeSource(name, kind);
    const std::uint32_t n = source->points();
    py::array_t<double> time(static_cast<py::ssize_t>(n));
    {
        double* t = time.mutable_data();
        const TimeAxis axis = source->timeAxis();
        py::gil_scoped_release released;
        for (std::uint32_t k = 0; k < n; ++k)
            t[k] = axis.at(k);
    }
    py::dict d;
    d["header"] = headerDict(source->header(), source->extended());
    d["summary"] = source->summary();
    d["source"] = std::string(source->sourceName());
    d["points"] = n;
    d["kind"] = inputKindName(kind, source->extended());
    d["time"] = std::move(time);
    const CodeScale codes = codeScale(source->header());
    d["scale_factor"] = codes.scale;
    d["add_offset"] = codes.offset;
    warnFormat(name, source->result().warnings);
    return d;
}

// The volts (or, with codes, the samples' own values) of the samples
// [first, first + count) of the file at path, read from there alone. A read
// of every sample reads the checksum after them too and warns of one that
// does not match, as read() does; a read of fewer cannot check it.
py::array readRange(const py::object& path, std::uint64_t first, std::uint64_t count, bool codes)
{
    const std::string name = pathBytes(path);
    InputKind kind = InputKind::wfm;
    std::unique_ptr<WaveformSource> source = openSource(name, kind);
    const std::uint64_t n = source->points();
    if (first > n || count > n - first)
        throw py::value_error("samples " + std::to_string(first) + " to " + std::to_string(first + count) +
                              " are not in the record of " + std::to_string(n) + " points");
    Status s;
    {
        py::gil_scoped_release released;
        s = source->checkSize();
        if (s.ok())
            s = source->seek(static_cast<std::uint32_t>(first));
    }
    if (!s.ok())
        raiseStatus(s, name);
    py::array_t<std::int16_t> values(codes ? static_cast<py::ssize_t>(count) : 0);
    py::array_t<double> volts(codes ? 0 : static_cast<py::ssize_t>(count));
    std::vector<std::int16_t> block(codes ? 0 : std::min<std::uint64_t>(count, readBlock));
    const VoltScale scale = source->voltScale();
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, readBlock));
        std::int16_t* into = codes ? values.mutable_data() + done : block.data();
        const std::size_t got = readSamples(*source, into, nullptr, nullptr, most);
        if (got == 0)
            throw std::runtime_error("the record ended before its last sample");
        if (!codes) {
            double* v = volts.mutable_data() + done;
            py::gil_scoped_release released;
            for (std::size_t k = 0; k < got; ++k)
                v[k] = scale.at(block[k]);
        }
        done += got;
        checkSignals();
    }
    if (first == 0 && count == n) {
        std::int16_t spare = 0;
        readSamples(*source, &spare, nullptr, nullptr, 1);
        if (!source->result().checksumMatched())
            warnChecksum(name, &source->result().sums);
    }
    if (codes)
        return std::move(values);
    return std::move(volts);
}

// The plan of a kind with the form options; ValueError for what does not fit.
struct Plan {
    const OutputKindRow* kind = nullptr;
    KindPlan plan;
};

// The delimiter keyword: None for the default, or ';', ',', '\t' or 'tab'.
char delimiterOf(const py::object& delimiter)
{
    if (delimiter.is_none())
        return '\0';
    if (!py::isinstance<py::str>(delimiter))
        throw py::type_error("delimiter is a str or None");
    const std::string text = delimiter.cast<std::string>();
    if (text == "tab" || text == "\t")
        return '\t';
    if (text != ";" && text != ",")
        throw py::value_error("delimiter is ';', ',' or 'tab', not " + py::repr(delimiter).cast<std::string>());
    return text[0];
}

// The output kind named to; ValueError for a name that is none.
const OutputKindRow& kindNamed(const std::string& to)
{
    const OutputKindRow* kind = outputKindNamed(to);
    if (kind == nullptr) {
        std::string names;
        for (const OutputKindRow& row : outputKindRows())
            names += std::string(names.empty() ? "" : " ") + row.name;
        throw py::value_error("no output kind '" + to + "'; the kinds are " + names);
    }
    return *kind;
}

Plan planOf(const std::string& to, int bits, const std::string& byteOrder, const std::string& encoding,
            bool header, const py::object& delimiter, bool decimalComma)
{
    Plan p;
    p.kind = &kindNamed(to);
    FormOptions form;
    form.bits = bits;
    if (byteOrder != "lsb" && byteOrder != "msb")
        throw py::value_error("byte_order is 'lsb' or 'msb', not '" + byteOrder + "'");
    form.msbFirst = byteOrder == "msb";
    if (encoding != "binary" && encoding != "ascii")
        throw py::value_error("encoding is 'binary' or 'ascii', not '" + encoding + "'");
    form.asciiSamples = encoding == "ascii";
    form.headerLine = header;
    form.delimiter = delimiterOf(delimiter);
    form.decimalComma = decimalComma;
    std::string unfit = planKind(*p.kind, form, p.plan);
    if (!unfit.empty())
        throw py::value_error(unfit);
    // The environment is read here, with the GIL held: os.environ changes
    // it only so.
    shareThreads(p.plan.settings, textThreads(), 1);
    return p;
}

// The exception of an input refused before it is read: the system's error
// for a path that names nothing or a folder, otherwise a FormatError.
py::object refusalException(const PlannedJob& job)
{
    struct stat st {};
    int error = 0;
    if (::stat(job.failureName.c_str(), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    return failureException(job.failureName, job.failure, error);
}

// Makes the folder of outputs; raises the system's error.
void makeFolder(const std::string& folder)
{
    std::error_code error;
    fs::path p(folder);
    fs::create_directories(p, error);
    if (error && !fs::is_directory(p))
        raise(failureException(folder, error.message(), error.value()));
}

// The exception of a failed outcome, or None.
py::object outcomeError(const FileOutcome& o)
{
    if (o.what != FileOutcome::What::failed)
        return py::none();
    return failureException(o.name, o.reason, o.error, o.endedEarly);
}

// A path shown as the caller gave the input: bytes for bytes, str otherwise.
py::object pathLike(const std::string& path, bool bytes)
{
    return bytes ? py::object(py::bytes(path)) : shownName(path);
}

py::object convertOne(const py::object& path, const std::string& to, const py::object& output, bool force, int bits,
                      const std::string& byteOrder, const std::string& encoding, bool header,
                      const py::object& delimiter, bool decimalComma)
{
    Plan p = planOf(to, bits, byteOrder, encoding, header, delimiter, decimalComma);
    const bool bytes = py::isinstance<py::bytes>(path);
    const std::string input = pathBytes(path);
    OutputTarget target = outputTarget(!output.is_none(), output.is_none() ? std::string() : pathBytes(output));
    std::vector<PlannedJob> jobs = planJobs(collectInputs({input}, false), target, p.kind->extension);
    const PlannedJob& job = jobs.front();
    if (!job.failure.empty())
        raise(refusalException(job));
    if (target.place == OutputTarget::Place::folder)
        makeFolder(target.path);
    if (!job.folder.empty())
        makeFolder(job.folder);

    RunFiles run;
    run.recordInput(input);
    FileOutcome outcome;
    {
        py::gil_scoped_release released;
        outcome = convertFile(job.job, p.plan, force, run);
    }
    checkSignals();
    switch (outcome.what) {
    case FileOutcome::What::skipped:
        raise(py::reinterpret_borrow<py::object>(PyExc_OSError)(EEXIST, "the output exists; give force=True to replace it",
                                                                shownName(outcome.name)));
    case FileOutcome::What::failed: raise(outcomeError(outcome));
    case FileOutcome::What::converted: break;
    }
    warnFormat(input, outcome.warnings);
    if (outcome.badChecksum)
        warnChecksum(input, nullptr);
    return pathLike(job.job.output, bytes);
}

// TypeError for one path given where a list of them is taken; hint says
// what to give instead.
void refuseOnePath(const py::object& paths, const char* hint)
{
    if (py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) || py::hasattr(paths, "__fspath__"))
        throw py::type_error(std::string("paths is a list of paths; ") + hint);
}

// The list of paths as the system's bytes into operands; whether the paths
// were all bytes, the form the walk's names are shown in (an input found
// under a bytes operand is shown as bytes only when the call had bytes
// alone).
bool operandsOf(const py::object& paths, std::vector<std::string>& operands)
{
    bool bytes = true;
    for (py::handle path : paths) {
        operands.push_back(pathBytes(path));
        bytes = bytes && py::isinstance<py::bytes>(path);
    }
    return bytes && !operands.empty();
}

// The names a walk leaves out: those that begin with '.' unless hidden,
// and those that match a pattern of exclude (an iterable of str or bytes,
// written as --exclude takes them). TypeError for one pattern given alone,
// ValueError for one that can match nothing.
WalkFilter walkFilter(bool hidden, const py::object& exclude)
{
    if (py::isinstance<py::str>(exclude) || py::isinstance<py::bytes>(exclude))
        throw py::type_error("exclude is a list of patterns");
    WalkFilter filter;
    filter.hiddenLeftOut = !hidden;
    for (py::handle written : exclude) {
        if (!py::isinstance<py::str>(written) && !py::isinstance<py::bytes>(written))
            throw py::type_error("exclude is a list of patterns, each a str or bytes");
        WalkPattern pattern;
        if (!walkPattern(pathBytes(written), pattern))
            throw py::value_error("exclude takes a name or a path below the folder, not " +
                                  py::repr(written).cast<std::string>());
        filter.excluded.push_back(pattern);
    }
    return filter;
}

// What veltrane.walk found: a capture, or an entry it could not read.
struct Found {
    py::object path;     // as the walk reached it
    py::object folder;   // its folder below the walked argument ("" for one there or named itself); None for a failure
    py::object failure;  // why the entry cannot be read, or None
};

// The captures of a `veltrane convert -r` walk of paths, in its order, with
// the lock released while walking. The walk leaves out the names that
// hidden and exclude leave out, and, when outputDir is not None, the output
// folder (where a walked folder is that folder itself, the files of the
// kind to).
std::vector<Found> walkPaths(const py::object& paths, bool hidden, const py::object& exclude,
                             const py::object& outputDir, const std::optional<std::string>& to)
{
    std::vector<std::string> operands;
    refuseOnePath(paths, "give walk() a list of one");
    const bool bytes = operandsOf(paths, operands);
    WalkFilter filter = walkFilter(hidden, exclude);
    const char* extension = to ? kindNamed(*to).extension : nullptr;
    const bool toFolder = !outputDir.is_none();
    std::string folder;
    if (toFolder) {
        if (!to)
            throw py::value_error("output_dir needs to, the kind of the outputs");
        folder = pathBytes(outputDir);
    }
    std::vector<InputEntry> entries;
    {
        py::gil_scoped_release released;
        WalkExclusion exclusion;
        if (toFolder)
            exclusion = outputFolderExclusion(folder, extension);
        exclusion.names = std::move(filter);
        entries = collectInputs(operands, true, exclusion);
    }
    std::vector<Found> found;
    found.reserve(entries.size());
    for (const InputEntry& entry : entries) {
        Found f;
        f.path = pathLike(entry.path, bytes);
        if (entry.failure.empty()) {
            std::string below = entry.relative.substr(0, lastComponentStart(entry.relative));
            if (!below.empty())
                below.pop_back();  // the separator before the file's name
            f.folder = pathLike(below, bytes);
            f.failure = py::none();
        } else {
            f.folder = py::none();
            f.failure = py::str(entry.failure);
        }
        found.push_back(std::move(f));
    }
    return found;
}

// What convert_many did with one input.
struct Outcome {
    py::object input;
    py::object output;
    std::string status;  // "converted", "skipped" or "failed"
    py::object error;    // the exception of a failure, None otherwise
};

// Runs the jobs of a convert_many call on the batch's pool with the lock
// released (the pool records the input of every job, also of those that
// failed when planned, so that none of them is written over); between looks
// for a signal the caller's thread waits. On a
// signal no new job is begun, those begun end, and the signal's exception
// is raised.
void runPool(JobPool& pool)
{
    {
        py::gil_scoped_release released;
        pool.start(JobPool::Inputs::everyJob);
    }
    bool interrupted = false;
    for (;;) {
        {
            py::gil_scoped_release released;
            if (pool.endedWithin(std::chrono::milliseconds(100)))
                break;
        }
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            pool.stop();
            break;
        }
    }
    {
        py::gil_scoped_release released;
        pool.join();
    }
    if (interrupted)
        throw py::error_already_set();
}

std::vector<Outcome> convertMany(const py::object& paths, const std::string& to, const py::object& outputDir,
                                 const py::object& jobCount, bool force, int bits, const std::string& byteOrder,
                                 const std::string& encoding, bool header, bool recursive,
                                 const py::object& delimiter, bool decimalComma, bool hidden,
                                 const py::object& exclude)
{
    refuseOnePath(paths, "give convert() one path");
    Plan p = planOf(to, bits, byteOrder, encoding, header, delimiter, decimalComma);
    std::vector<std::string> inputs;
    const bool bytes = operandsOf(paths, inputs);
    unsigned threads = jobsAsked(jobCount);
    WalkFilter filter = walkFilter(hidden, exclude);

    std::string folder = pathBytes(outputDir);
    OutputTarget target;
    target.place = OutputTarget::Place::folder;
    target.path = folder;
    std::vector<InputEntry> entries;
    {
        py::gil_scoped_release released;
        WalkExclusion exclusion = outputFolderExclusion(folder, p.kind->extension);
        exclusion.names = std::move(filter);
        entries = collectInputs(inputs, recursive, exclusion);
    }
    makeFolder(folder);
    std::vector<PlannedJob> jobs = planJobs(entries, target, p.kind->extension);
    RunFiles run;

    // A conversion that throws fails as one that ran out of memory.
    JobPool pool(jobs, p.plan, force, run, threads, ENOMEM);
    runPool(pool);

    std::vector<Outcome> results;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const PlannedJob& job = jobs[i];
        const FileOutcome& o = pool.outcome(i);
        Outcome r;
        r.input = pathLike(job.job.input, bytes);
        r.output = job.job.output.empty() ? py::object(py::none()) : pathLike(job.job.output, bytes);
        if (!job.failure.empty()) {
            r.status = "failed";
            r.error = refusalException(job);
        } else {
            r.status = o.what == FileOutcome::What::converted ? "converted"
                       : o.what == FileOutcome::What::skipped ? "skipped"
                                                               : "failed";
            r.error = outcomeError(o);
            if (o.what == FileOutcome::What::converted)
                warnFormat(job.job.input, o.warnings);
            if (o.what == FileOutcome::What::converted && o.badChecksum)
                warnChecksum(job.job.input, nullptr);
        }
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace

PYBIND11_MODULE(_veltrane, m)
{
    // The copies of pipes are made with the lock released: the temporary
    // folder is read from the environment here, where no Python thread can
    // be changing it.
    platform::readTemporaryFolder();
    m.doc() = "Waveform files of digital storage oscilloscopes (.wfm, .wf1, .isf) as NumPy arrays, "
              "and their conversion into the outputs of the veltrane program.";

    formatErrorType = PyErr_NewExceptionWithDoc(
        "veltrane.FormatError",
        "A file that is not a waveform file, is cut short or cannot be converted. Has errno, filename and reason.",
        PyExc_Exception, nullptr);
    checksumWarningType = PyErr_NewExceptionWithDoc(
        "veltrane.ChecksumWarning", "The checksum stored in a waveform file does not match its bytes.",
        PyExc_UserWarning, nullptr);
    formatWarningType = PyErr_NewExceptionWithDoc(
        "veltrane.FormatWarning",
        "A waveform file that is read all the same, but not as it says: an ISF preamble without NR_PT, or whose "
        "NR_PT samples do not fill its curve block; or a vertical scale whose volts are not finite, which measure() "
        "gives no figure for.",
        PyExc_UserWarning, nullptr);
    m.add_object("FormatError", py::handle(formatErrorType));
    m.add_object("ChecksumWarning", py::handle(checksumWarningType));
    m.add_object("FormatWarning", py::handle(formatWarningType));
    m.attr("__version__") = VELTRANE_MODULE_VERSION;
    {
        py::list kinds;
        for (const OutputKindRow& row : outputKindRows())
            kinds.append(row.name);
        m.attr("KINDS") = py::tuple(kinds);
    }

    // The classes are the package's own, as help() and the signatures of
    // the calls defined after them show them.
    const auto inPackage = [](const py::handle& type) { type.attr("__module__") = "veltrane"; };
    py::class_<Waveform> waveform(m, "Waveform", "A waveform read whole by veltrane.read.");
    inPackage(waveform);
    waveform.def_readonly("path", &Waveform::path)
        .def_readonly("kind", &Waveform::kind)
        .def_readonly("summary", &Waveform::summary)
        .def_readonly("source", &Waveform::source)
        .def_readonly("points", &Waveform::points)
        .def_readonly("sample_interval", &Waveform::sampleInterval)
        .def_readonly("sample_rate", &Waveform::sampleRate)
        .def_readonly("checksum_ok", &Waveform::checksumOk)
        .def_readonly("time", &Waveform::time)
        .def_readonly("volts", &Waveform::volts)
        .def_readonly("codes", &Waveform::codes)
        .def_readonly("header", &Waveform::header)
        .def("__len__", [](const Waveform& w) { return w.points; })
        .def("__repr__", &waveformRepr);

    py::class_<Blocks> blocks(m, "Blocks", "The (time, volts) blocks of a record, from veltrane.blocks.");
    inPackage(blocks);
    blocks.def("__iter__", [](Blocks& b) -> Blocks& { return b; })
        .def("__next__", &Blocks::next);

    py::class_<Outcome> outcome(m, "Outcome", "What veltrane.convert_many did with one input.");
    inPackage(outcome);
    outcome.def_readonly("input", &Outcome::input)
        .def_readonly("output", &Outcome::output)
        .def_readonly("status", &Outcome::status)
        .def_readonly("error", &Outcome::error)
        .def("__repr__", [](const Outcome& o) {
            return "<veltrane.Outcome " + py::repr(o.input).cast<std::string>() + ": " + o.status + ">";
        });

    py::class_<Found> found(m, "Found", "What veltrane.walk found: a capture, or an entry it could not read.");
    inPackage(found);
    found.def_readonly("path", &Found::path)
        .def_readonly("folder", &Found::folder)
        .def_readonly("failure", &Found::failure)
        .def("__repr__", [](const Found& f) {
            std::string shown = "<veltrane.Found " + py::repr(f.path).cast<std::string>();
            if (f.failure.is_none())
                return shown + " in " + py::repr(f.folder).cast<std::string>() + ">";
            return shown + ": " + f.failure.cast<std::string>() + ">";
        });

    m.def("read", &readWaveform, py::arg("path"),
          "Reads the waveform file at path whole: a Waveform with its time, volts and codes arrays.");
    m.def(
        "blocks",
        [](const py::object& path, long size) {
            if (size < 1)
                throw py::value_error("size is at least 1");
            return Blocks(path, static_cast<std::size_t>(size));
        },
        py::arg("path"), py::arg("size") = 1L << 20,
        "Yields the record of the waveform file at path as (time, volts) array pairs of at most size points.");
    m.def("info", &infoDict, py::arg("path"),
          "The description of the waveform file at path, as `veltrane info --json` prints it.");
    m.def("measure", &measureDict, py::arg("path"),
          "The pulse and level figures of the record of the waveform file at path, as `veltrane info --measure "
          "--json` gives them: a dict, None where the record does not define a figure.");
    m.def("_describe", &describeRecord, py::arg("path"),
          "The header, summary, source, points, kind, times and codes' scale_factor and add_offset of the "
          "waveform file at path, its samples unread.");
    m.def("_read_range", &readRange, py::arg("path"), py::arg("first"), py::arg("count"), py::arg("codes") = false,
          "The volts (codes: the own values) of the samples [first, first + count) of the waveform file at path.");
    m.def("convert", &convertOne, py::arg("path"), py::arg("to"), py::arg("output") = py::none(),
          py::arg("force") = false, py::arg("bits") = 16, py::arg("byte_order") = "lsb",
          py::arg("encoding") = "binary", py::arg("header") = true, py::arg("delimiter") = py::none(),
          py::arg("decimal_comma") = false,
          "Converts the waveform file at path into the kind `to`, as `veltrane convert` does; returns the output's "
          "path.");
    m.def("convert_many", &convertMany, py::arg("paths"), py::arg("to"), py::arg("output_dir"),
          py::arg("jobs") = py::none(), py::arg("force") = false, py::arg("bits") = 16, py::arg("byte_order") = "lsb",
          py::arg("encoding") = "binary", py::arg("header") = true, py::arg("recursive") = false,
          py::arg("delimiter") = py::none(), py::arg("decimal_comma") = false, py::arg("hidden") = true,
          py::arg("exclude") = py::tuple(),
          "Converts the files at paths into the folder output_dir on several threads; returns an Outcome for each "
          "input.");
    m.def("walk", &walkPaths, py::arg("paths"), py::arg("hidden") = false, py::arg("exclude") = py::tuple(),
          py::arg("output_dir") = py::none(), py::arg("to") = py::none(),
          "The captures that `veltrane convert -r PATHS -o OUTPUT_DIR/ --to TO` converts, in its order: a Found "
          "for each, and for each entry it cannot read.");
}
