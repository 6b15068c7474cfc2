// SPDX-License-Identifier: Apache-2.0
// Driving one record from its input module to its writer.
#include "core/record_driver.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/failure_reason.h"
#include "core/kind_plan.h"
#include "core/output_file.h"
#include "core/settings.h"
#include "readers/input_format.h"
#include "readers/reader_steps.h"
#include "writers/export_writer.h"
#include "writers/output_kinds.h"
#include "writers/output_writer.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/wfm_writer.h"

namespace {

// Records the input open in in, named name, as the one being converted,
// which the output may not be. Then, unless outName is given already or the
// settings describe only, names the output and checks its form. Returns a
// success or the refusal.
Status beginConversion(Conversion& c, const char* name, InputKind kind, std::FILE* in, std::string& outName)
{
    c.output().noteInput(name, in);
    if (!describing(c.settings) && outName.empty()) {
        Status refused = refuseOutputForm(name, kind, c.settings);
        if (!refused.ok())
            return refused;
        outName = outputName(name, kind, c.settings);
    }
    return Status::success();
}

// --info: prints "<path>: <summary line>" on standard output. A success.
Status describeOnly(Conversion& c, const char* path)
{
    c.messages.debug(std::string(path) + ": " + summaryLine(c.header, c.extended) + "\n");
    return Status::success();
}

// The header dump (with -~) and the -i summary of the header read.
void reportHeader(Conversion& c, const char* path)
{
    if (c.settings.debug)
        c.messages.headerDump(c.header, c.extended);
    if (c.settings.info) {
        c.noteText("%s:\n", path);
        showFileInfo(c);
    }
}

// Whether the output the settings ask for cannot be written, with its
// reason noted: a binary waveform file made from ISF longer than its
// container can count, or a curve block header whose byte count needs more
// than nine digits. EFBIG then.
Status outputTooLong(Conversion& c, InputKind kind, std::uint32_t points)
{
    if (kind == InputKind::isf && c.settings.wfm && points > maxWfmRecordLength) {
        c.reason.noteInput("the record of %lu points is longer than a binary waveform file can count (%lu points)",
                           static_cast<unsigned long>(points), maxWfmRecordLength);
        return c.failed(EFBIG);
    }
    if (curveHeaderTooLong(c.settings, points)) {
        c.reason.noteInput("the record of %lu points is too long for a curve block header, "
                           "whose byte count has at most nine digits",
                           static_cast<unsigned long>(points));
        return c.failed(EFBIG);
    }
    return Status::success();
}

// For an export kind, checks that the waveform can be written in it; when
// not, the kind cannot write it, and the classic line says why ("veltrane:
// <path>: <why>").
Status refuseExport(Conversion& c, const char* path)
{
    if (!exporting(c.settings))
        return Status::success();
    std::string why = exportRefusal(c);
    if (why.empty())
        return Status::success();
    Status refused = Status::refusal(Status::Kind::unsupported, {}, {});
    refused.words = why;
    return refused.shownAs(Status::Line::named, path);
}

// What the output file's failure is for the conversion: its reason noted
// (the first one noted is kept), its kind and its line kept.
Status outputFailed(Conversion& c, const Status& s)
{
    if (!s.reason.empty())
        c.reason.note(s.name, "%s", s.reason.c_str());
    Status failure = s;
    failure.name = c.reason.noted() ? c.reason.name() : s.name;
    failure.reason = c.reason.noted() ? c.reason.text() : std::string();
    failure.endedEarly = c.reason.noted() && c.reason.endedEarly();
    if (failure.name.empty())
        failure.name = s.name;
    return failure;
}

// Announces the output with the format ("Creating %s\n" or "Creating2 %s\n")
// and opens it for binary writing through the conversion's OutputFile: an
// export kind's (and, for a library call that asks, every form's) through a
// temporary, the classic forms' directly. An output that is one of the
// inputs is refused. Then writes the csv header line, when the conversion
// asks for it. Returns a success, or the failure of the open (a refusal of
// the kind isInput or existing).
Status createOutput(Conversion& c, const char* announce, const std::string& outName, FilePtr& out)
{
    c.noteText(announce, outName.c_str());
    OutputFile& output = c.output();
    bool whole = exporting(c.settings) || c.wholeOutput;
    const OutputKindRow* row = exportKindRow(c.settings.exportKind);
    output.nameTemporary(row != nullptr && row->namedFile);
    Status opened = output.open(outName, whole ? OutputFile::Form::whole : OutputFile::Form::direct);
    out = std::move(output.stream());
    if (!opened.ok())
        return outputFailed(c, opened);
    const std::string preface =
        c.csvHeaderLine ? csvHeaderLine(c.header, c.settings.separators.delimiter) : std::string();
    if (!preface.empty() && std::fwrite(preface.data(), 1, preface.size(), out.get()) != preface.size())
        return writeError(c, outName, errno);
    return Status::success();
}

// Closes the input, then the output with its result checked (an export
// kind's temporary then takes the output's place), or says that nothing
// was converted when there is no output.
Status finishConversion(Conversion& c, FilePtr& in, FilePtr& out, const std::string& outName)
{
    in.reset();
    if (!out) {
        c.noteText("No data was converted\n");
        return Status::success();
    }
    OutputFile& output = c.output();
    output.stream() = std::move(out);
    Status closed = output.pending() ? output.close() : closeChecked(output.stream(), outName);
    if (!closed.ok())
        return outputFailed(c, closed);
    return Status::success();
}

// Counts in read what the reader took after the samples that were read
// whole from where samplesStart stands.
void countTrailer(ReadCount& read, const SampleSource& source, long samplesStart)
{
    const long end = std::ftell(source.in);
    const std::uint64_t samplesEnd = static_cast<std::uint64_t>(samplesStart) +
                                     static_cast<std::uint64_t>(source.points) * sampleSize(source.bytes);
    if (end >= 0 && static_cast<std::uint64_t>(end) > samplesEnd)
        read.add(static_cast<std::uint64_t>(end) - samplesEnd);
}

// The record from the samples on: the reader's part before the samples, the
// writer's header of the samples and the samples (when the settings write
// them), the reader's part after them, the writer's end, and the closing of
// input and output. The failures, in this order: a failed write, the
// writer's own failure, an input that ends inside the samples ("the file
// ends after N of M samples").
Status convertSamples(Conversion& c, RecordReader& reader, OutputWriter& writer, FilePtr& in, FilePtr& out,
                      const std::string& outName)
{
    if (Status read = reader.beforeSamples(); !read.ok())
        return read;
    const bool writeSamples = c.settings.wave != 0;
    if (writeSamples) {
        if (Status written = writer.samplesHead(); !written.ok())
            return written;
    }
    SampleSource source = reader.samples();
    long samplesStart = -1;
    if (writeSamples || reader.readsUnwrittenSamples()) {
        samplesStart = std::ftell(source.in);
        if (c.readCount != nullptr && samplesStart > 0)
            c.readCount->add(static_cast<std::uint64_t>(samplesStart));
        SampleRun run = writeSamples ? writer.samples(source) : skipSamples(source);
        if (run.writeFailure != 0)
            return writeError(c, outName, run.writeFailure);
        if (!run.exported.ok())
            return run.exported;
        if (!run.complete)
            return samplesCut(c, source.in, samplesStart, static_cast<int>(sampleSize(source.bytes)), source.points);
    }
    if (Status read = reader.afterSamples(source.checksum); !read.ok())
        return read;
    if (c.readCount != nullptr && samplesStart >= 0)
        countTrailer(*c.readCount, source, samplesStart);
    if (Status ended = writer.finish(reader.check()); !ended.ok())
        return ended;
    return finishConversion(c, in, out, outName);
}

// The conversion of the input open in in, named path, once recorded as the
// input and its output named. The messages of a format whose order is
// MessageOrder::beforeOutput come before the output is made, and its
// writer is started only when there is an output; those of
// MessageOrder::afterStart follow the writer's start, which is always made.
Status convertOpened(Conversion& c, FilePtr& in, const char* path, InputKind kind, const std::string& outName)
{
    const ConversionSettings& s = c.settings;
    const InputFormat& format = inputFormat(kind);
    const bool messagesFirst = format.order == MessageOrder::beforeOutput;
    std::unique_ptr<RecordReader> reader = format.reader(c, path, in.get());
    if (Status read = reader->readHeader(); !read.ok())
        return read;
    if (describing(s)) {
        if (s.debug)
            c.messages.headerDump(c.header, c.extended);
        return describeOnly(c, path);
    }
    if (messagesFirst)
        reportHeader(c, path);
    if (Status refused = reader->refusal(); !refused.ok())
        return refused;

    FilePtr out;
    std::unique_ptr<OutputWriter> writer = makeOutputWriter(c, kind);
    WriterInput input{path, outName.c_str(), kind, pointCount(c.header, c.extended)};
    if (s.header || s.wave) {
        if (Status tooLong = outputTooLong(c, kind, input.points); !tooLong.ok())
            return tooLong;
        if (Status refused = refuseExport(c, path); !refused.ok())
            return refused;
        const char* announce = messagesFirst ? "Creating %s\n" : "Creating2 %s\n";
        if (Status created = createOutput(c, announce, outName, out); !created.ok())
            return created;
        input.filePath = c.output().temporaryPath();
        if (messagesFirst) {
            if (Status begun = writer->start(out, input); !begun.ok())
                return begun;
            if (Status written = writer->preamble(); !written.ok())
                return written;
        }
    }
    if (!messagesFirst) {
        if (Status begun = writer->start(out, input); !begun.ok())
            return begun;
        reportHeader(c, path);
        if (Status written = writer->preamble(); !written.ok())
            return written;
    }
    return convertSamples(c, *reader, *writer, in, out, outName);
}

}  // namespace

Status convertInput(Conversion& c, const char* path, InputKind kind, std::string outName)
{
    errno = 0;
    FilePtr in = openFile(path, "rb");
    if (!in) {
        int status = failureStatus();
        c.reason.noteError(path, status);
        return c.failed(status);
    }
    if (Status begun = beginConversion(c, path, kind, in.get(), outName); !begun.ok())
        return begun;
    return convertOpened(c, in, path, kind, outName);
}

Status convertInput(Conversion& c, FilePtr in, const char* name, InputKind kind, std::string outName)
{
    if (Status begun = beginConversion(c, name, kind, in.get(), outName); !begun.ok())
        return begun;
    return convertOpened(c, in, name, kind, outName);
}
