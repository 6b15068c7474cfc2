// SPDX-License-Identifier: Apache-2.0
// Writing the .mat file. Its layout, every number little-endian:
//
//   128 bytes  the header text (116 bytes, blank-padded), 8 bytes of zeros
//              (no subsystem data), u16 0x0100 (the version), "IM"
//   then one data element per variable: time, volts, codes, header,
//   summary, source.
//
// A data element is a tag (u32 type, u32 count of bytes) and its bytes,
// padded with zeros to a multiple of 8. A variable is a matrix element
// (type 14) holding, in order: the array flags (u32 elements: the class,
// 0), the dimensions (i32 elements), the name (i8 elements), then for a
// struct the length of a field name (a small element: type and count in
// one u32, the value in the next) and the field names, each that long
// with its zero bytes, then one matrix element per field, nameless; for
// any other class its values, column after column.
//
// The three sample regions (the values of time, volts and codes) are
// filled block by block at their offsets; the rest is written at the start
// and the end.
#include "writers/mat_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "core/streams.h"
#include "header/code_tables.h"
#include "header/header_fields.h"
#include "header/waveform_header.h"
#include "veltrane_version.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"

namespace {

// The data types of the elements and the classes of the arrays.
enum : std::uint32_t {
    miINT8 = 1,
    miINT16 = 3,
    miUINT16 = 4,
    miINT32 = 5,
    miUINT32 = 6,
    miDOUBLE = 9,
    miMATRIX = 14,
};
enum : std::uint32_t {
    mxSTRUCT_CLASS = 2,
    mxCHAR_CLASS = 4,
    mxDOUBLE_CLASS = 6,
    mxINT16_CLASS = 10,
    mxUINT32_CLASS = 13,
};

// The room of a field name in the struct's list of names, its zero bytes
// included: the longest JSON name of a header field has 19 characters.
constexpr std::uint32_t fieldNameRoom = 32;

constexpr std::uint64_t padded(std::uint64_t bytes)
{
    return (bytes + 7) / 8 * 8;
}

void putLittle(unsigned char* bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Stores the IEEE binary64 bits of value little-endian at bytes, on any host.
void putLittleDouble(unsigned char* bytes, double value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && __FLOAT_WORD_ORDER__ == __BYTE_ORDER__
    std::memcpy(bytes, &value, sizeof value);
#else
    putLittle(bytes, doubleBits(value), 8);
#endif
}

// Seeking an output past 2 GiB on every system: off_t is 64 bits in every
// build but the Windows one, which has calls of its own.
using Offset = std::int64_t;

bool seekTo(std::FILE* f, Offset at, int whence)
{
#ifdef _WIN32
    return _fseeki64(f, at, whence) == 0;
#else
    return fseeko(f, static_cast<off_t>(at), whence) == 0;
#endif
}

Offset positionOf(std::FILE* f)
{
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<Offset>(ftello(f));
#endif
}

// Why out cannot take a .mat file: it cannot seek (a pipe, a terminal), or
// every write goes to its end (opened to append); empty when it can.
std::string unplaceable(std::FILE* out)
{
    errno = 0;
    if (!seekTo(out, 0, SEEK_CUR) || positionOf(out) < 0)
        return std::string("cannot seek (") + std::strerror(errno != 0 ? errno : ESPIPE) + ")";
#ifndef _WIN32
    int flags = fcntl(fileno(out), F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        return "opened to append, so that every write goes to its end";
#endif
    return std::string();
}

// The bytes of elements as they are built, in file order.
class MatBytes {
public:
    void u32(std::uint32_t value) { put(value, 4); }
    void tag(std::uint32_t type, std::uint64_t count)
    {
        u32(type);
        u32(static_cast<std::uint32_t>(count));  // every count was checked against the limit
    }
    void text(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void pad() { zeros(static_cast<std::size_t>(padded(bytes_.size()) - bytes_.size())); }
    void put(std::uint64_t value, int width)
    {
        std::size_t at = bytes_.size();
        bytes_.resize(at + static_cast<std::size_t>(width));
        putLittle(&bytes_[at], value, width);
    }
    void putDouble(double value)
    {
        std::size_t at = bytes_.size();
        bytes_.resize(at + 8);
        putLittleDouble(&bytes_[at], value);
    }
    void append(const MatBytes& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }

    std::size_t size() const { return bytes_.size(); }
    const unsigned char* data() const { return bytes_.data(); }

private:
    std::vector<unsigned char> bytes_;
};

// The bytes of a matrix element after its tag up to its values: the flags,
// the dimensions and the name.
MatBytes arrayHead(std::uint32_t arrayClass, std::uint32_t rows, std::uint32_t columns, const std::string& name)
{
    MatBytes b;
    b.tag(miUINT32, 8);
    b.u32(arrayClass);
    b.u32(0);
    b.tag(miINT32, 8);
    b.u32(rows);
    b.u32(columns);
    b.tag(miINT8, name.size());
    b.text(name);
    b.pad();
    return b;
}

// The tag and head of a matrix element whose values, valueBytes of
// them, follow as one element of type valueType; the values themselves and
// their padding are not included.
MatBytes numericHead(const std::string& name, std::uint32_t arrayClass, std::uint32_t rows, std::uint32_t valueType,
                     std::uint64_t valueBytes)
{
    MatBytes head = arrayHead(arrayClass, rows, 1, name);
    MatBytes b;
    b.tag(miMATRIX, head.size() + 8 + padded(valueBytes));
    b.append(head);
    b.tag(valueType, valueBytes);
    return b;
}

// A whole matrix element of a 1 x 1 number of its class, its value
// stored in width bytes.
MatBytes scalarElement(const std::string& name, std::uint32_t arrayClass, std::uint32_t valueType,
                       std::uint64_t bits, int width)
{
    MatBytes head = arrayHead(arrayClass, 1, 1, name);
    MatBytes b;
    b.tag(miMATRIX, head.size() + 8 + padded(static_cast<std::uint64_t>(width)));
    b.append(head);
    b.tag(valueType, static_cast<std::uint64_t>(width));
    b.put(bits, width);
    b.pad();
    return b;
}

MatBytes doubleElement(const std::string& name, double value)
{
    return scalarElement(name, mxDOUBLE_CLASS, miDOUBLE, doubleBits(value), 8);
}

// A whole matrix element of a 1 x L char array: each byte of text one
// character (the texts are ASCII; any other byte is taken as Latin-1).
MatBytes charElement(const std::string& name, const std::string& text)
{
    MatBytes head = arrayHead(mxCHAR_CLASS, 1, static_cast<std::uint32_t>(text.size()), name);
    const std::uint64_t valueBytes = 2 * static_cast<std::uint64_t>(text.size());
    MatBytes b;
    b.tag(miMATRIX, head.size() + 8 + padded(valueBytes));
    b.append(head);
    b.tag(miUINT16, valueBytes);
    for (char c : text)
        b.put(static_cast<unsigned char>(c), 2);
    b.pad();
    return b;
}

// The header variable: a 1 x 1 struct of the fields of the record that its
// form shows, in the table's order.
MatBytes headerElement(const WaveformHeader& h, bool extended)
{
    std::string names;
    MatBytes fields;
    for (const HeaderField& f : headerFieldTable) {
        if (!f.shown(extended))
            continue;
        std::string name = f.name;
        names += name;
        names.append(fieldNameRoom - name.size(), '\0');
        switch (f.type) {
        case FieldType::real:
            fields.append(doubleElement("", h.*f.real));
            break;
        case FieldType::word:
            if (f.codes)
                fields.append(charElement("", symbolName(f.codes, h.*f.word)));
            else
                fields.append(scalarElement("", mxINT16_CLASS, miINT16, static_cast<std::uint16_t>(h.*f.word), 2));
            break;
        case FieldType::count:
            fields.append(scalarElement("", mxUINT32_CLASS, miUINT32, h.*f.count, 4));
            break;
        case FieldType::reserved:
            break;
        }
    }
    MatBytes body = arrayHead(mxSTRUCT_CLASS, 1, 1, "header");
    body.u32(miINT32 | 4u << 16);  // a small element: 4 bytes, in this one
    body.u32(fieldNameRoom);
    body.tag(miINT8, names.size());
    body.text(names);
    body.pad();
    body.append(fields);
    MatBytes b;
    b.tag(miMATRIX, body.size());
    b.append(body);
    return b;
}

// The 128 bytes that start the file.
MatBytes fileHeader()
{
    std::string text = "MATLAB 5.0 MAT-file, written by VELTRANE " VELTRANE_VERSION_MAJOR_MINOR
                       " - waveform file converter";
    text.resize(116, ' ');
    MatBytes b;
    b.text(text);
    b.zeros(8);
    b.put(0x0100, 2);
    b.text("IM");
    return b;
}

class MatWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        name_ = input.outName;
        points_ = input.points;
        // An output that cannot seek is refused before any byte reaches it.
        std::string why = unplaceable(out_);
        if (!why.empty()) {
            fail(conversion_.failed(ESPIPE).endingWith("veltrane: " + name_ + ": " + why +
                                                       "; a .mat file is written at the places of its "
                                                       "variables: write it to a file\n"));
            return failure_;
        }
        start_ = positionOf(out_);
        axis_ = TimeAxis(conversion_.header, conversion_.extended);
        volts_ = VoltScale(conversion_.header);

        const WaveformHeader& h = conversion_.header;
        const std::uint64_t n = points_;
        MatBytes head = fileHeader();
        MatBytes timeHead = numericHead("time", mxDOUBLE_CLASS, points_, miDOUBLE, 8 * n);
        MatBytes voltsHead = numericHead("volts", mxDOUBLE_CLASS, points_, miDOUBLE, 8 * n);
        MatBytes codesHead = numericHead("codes", mxINT16_CLASS, points_, miINT16, 2 * n);
        timeAt_ = start_ + static_cast<Offset>(head.size() + timeHead.size());
        voltsAt_ = timeAt_ + static_cast<Offset>(8 * n + voltsHead.size());
        codesAt_ = voltsAt_ + static_cast<Offset>(8 * n + codesHead.size());
        tailAt_ = codesAt_ + static_cast<Offset>(2 * n);

        // What follows the codes: their padding, then the other variables.
        tail_.zeros(static_cast<std::size_t>(padded(2 * n) - 2 * n));
        tail_.append(headerElement(h, conversion_.extended));
        tail_.append(charElement("summary", summaryLine(h, conversion_.extended)));
        tail_.append(charElement("source", sourceName(h)));

        MatBytes start = head;
        start.append(timeHead);
        if (!putAt(start_, start.data(), start.size()) ||
            !putAt(timeAt_ + static_cast<Offset>(8 * n), voltsHead.data(), voltsHead.size()) ||
            !putAt(voltsAt_ + static_cast<Offset>(8 * n), codesHead.data(), codesHead.size()))
            return failure_;
        timeBytes_.resize(8 * blockSamples);
        voltBytes_.resize(8 * blockSamples);
        codeBytes_.resize(2 * blockSamples);
        return Status::success();
    }

    bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) override
    {
        const TimeAxis axis = axis_;
        const VoltScale volts = volts_;
        while (count > 0) {
            std::size_t n = std::min(count, blockSamples);
            unsigned char* times = timeBytes_.data();
            unsigned char* vs = voltBytes_.data();
            unsigned char* codes = codeBytes_.data();
            for (std::size_t k = 0; k < n; ++k) {
                putLittleDouble(times + 8 * k, axis.at(first + static_cast<std::uint32_t>(k)));
                putLittleDouble(vs + 8 * k, volts.at(values[k]));
                storeWord<false>(codes + 2 * k, static_cast<std::uint16_t>(values[k]));
            }
            const Offset index = static_cast<Offset>(first);
            if (!putAt(timeAt_ + 8 * index, times, 8 * n) || !putAt(voltsAt_ + 8 * index, vs, 8 * n) ||
                !putAt(codesAt_ + 2 * index, codes, 2 * n))
                return false;
            first += static_cast<std::uint32_t>(n);
            values += n;
            count -= n;
        }
        return true;
    }

    Status end(const ChecksumCheck*) override
    {
        if (failure_.ok())
            putAt(tailAt_, tail_.data(), tail_.size());
        return failure_;
    }

private:
    static constexpr std::size_t blockSamples = 8192;

    // Writes count bytes at offset at of the output. False, with the write
    // error kept, when the seek or the write failed.
    bool putAt(Offset at, const unsigned char* bytes, std::size_t count)
    {
        if (at != position_) {
            if (!seekTo(out_, at, SEEK_SET))
                return failWrite(name_, errno);
            position_ = at;
        }
        std::fwrite(bytes, 1, count, out_);
        position_ += static_cast<Offset>(count);
        return checkStream(out_, name_);
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    std::uint32_t points_ = 0;
    TimeAxis axis_;
    VoltScale volts_;
    Offset start_ = 0;     // where the file starts in the output
    Offset position_ = -1; // where the output stands; -1 before the first write
    Offset timeAt_ = 0;    // the first byte of each sample region
    Offset voltsAt_ = 0;
    Offset codesAt_ = 0;
    Offset tailAt_ = 0;    // the padding after the codes
    MatBytes tail_;       // it and the variables after it
    std::vector<unsigned char> timeBytes_;  // a block of each region
    std::vector<unsigned char> voltBytes_;
    std::vector<unsigned char> codeBytes_;
};

}  // namespace

std::unique_ptr<OutputWriter> makeMatWriter(Conversion& c)
{
    return std::make_unique<MatWriter>(c);
}
