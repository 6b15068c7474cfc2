// SPDX-License-Identifier: Apache-2.0
// The pieces of a MAT-file of level 5 that the single record's writer and
// the merged record's (both in mat_writer.cpp) share: the file's first 128
// bytes, the data elements (tags, names, padding), the arrays of numbers,
// of characters, of cells and of structs, the header struct, the check that
// an output can be written at offsets, the writing at an offset, and the
// places of the sample regions. Every number is little-endian on every host.
//
// A data element is a tag (u32 type, u32 count of bytes) and its bytes,
// padded with zeros to a multiple of 8. A variable is a matrix element
// (type 14) holding, in order: the array flags (u32 elements: the class,
// 0), the dimensions (i32 elements), the name (i8 elements), then for a
// struct the length of a field name (a small element: type and count in
// one u32, the value in the next) and the field names, each that long
// with its zero bytes, then one matrix element per field and element of
// the array (the first element's fields, then the next one's), nameless;
// for a cell array one nameless matrix element per cell; for any other
// class its values, column after column.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "header/byte_order.h"
#include "header/code_tables.h"
#include "header/header_fields.h"
#include "header/waveform_header.h"
#include "platform/platform.h"
#include "writers/little_endian.h"
#include "veltrane_version.h"

namespace mat {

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
    mxCELL_CLASS = 1,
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


// Seeking an output past 2 GiB on every system: off_t is 64 bits in every
// build but the Windows one, which has calls of its own.
using Offset = std::int64_t;

inline bool seekTo(std::FILE* f, Offset at, int whence)
{
#ifdef _WIN32
    return _fseeki64(f, at, whence) == 0;
#else
    return fseeko(f, static_cast<off_t>(at), whence) == 0;
#endif
}

inline Offset positionOf(std::FILE* f)
{
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<Offset>(ftello(f));
#endif
}

// Why out cannot take a .mat file: it cannot seek (a pipe, a terminal), or
// every write goes to its end (opened to append); empty when it can.
inline std::string unplaceable(std::FILE* out)
{
    errno = 0;
    if (!seekTo(out, 0, SEEK_CUR) || positionOf(out) < 0)
        return std::string("cannot seek (") + platform::errorText(errno != 0 ? errno : ESPIPE) + ")";
#ifndef _WIN32
    int flags = fcntl(fileno(out), F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0)
        return "opened to append, so that every write goes to its end";
#endif
    return std::string();
}

// What follows the reason of unplaceable in the refusal's message.
constexpr const char* unplaceableAdvice =
    "; a .mat file is written at the places of its variables: write it to a file";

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
inline MatBytes arrayHead(std::uint32_t arrayClass, std::uint32_t rows, std::uint32_t columns, const std::string& name)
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

// The bytes of a rows x columns numeric matrix element before its values:
// its tag, its head and the tag of its values, valueBytes of them, one
// element of type valueType. The values and their padding follow.
inline MatBytes numericHead(const std::string& name, std::uint32_t arrayClass, std::uint32_t rows,
                            std::uint32_t columns, std::uint32_t valueType, std::uint64_t valueBytes)
{
    MatBytes head = arrayHead(arrayClass, rows, columns, name);
    MatBytes b;
    b.tag(miMATRIX, head.size() + 8 + padded(valueBytes));
    b.append(head);
    b.tag(valueType, valueBytes);
    return b;
}

// A whole matrix element of a 1 x 1 number of its class, its value
// stored in width bytes.
inline MatBytes scalarElement(const std::string& name, std::uint32_t arrayClass, std::uint32_t valueType,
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

inline MatBytes doubleElement(const std::string& name, double value)
{
    return scalarElement(name, mxDOUBLE_CLASS, miDOUBLE, doubleBits(value), 8);
}

// A whole matrix element of a 0 x 0 double array (MATLAB's []): no values.
inline MatBytes emptyElement(const std::string& name)
{
    MatBytes head = arrayHead(mxDOUBLE_CLASS, 0, 0, name);
    MatBytes b;
    b.tag(miMATRIX, head.size() + 8);
    b.append(head);
    b.tag(miDOUBLE, 0);
    return b;
}

// A whole matrix element of a 1 x L char array: each byte of text one
// character (the texts are ASCII; any other byte is taken as Latin-1).
inline MatBytes charElement(const std::string& name, const std::string& text)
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

// A whole matrix element of a 1 x K cell array of the texts, each cell a
// 1 x L char array.
inline MatBytes cellOfTexts(const std::string& name, const std::vector<std::string>& texts)
{
    MatBytes body = arrayHead(mxCELL_CLASS, 1, static_cast<std::uint32_t>(texts.size()), name);
    for (const std::string& text : texts)
        body.append(charElement("", text));
    MatBytes b;
    b.tag(miMATRIX, body.size());
    b.append(body);
    return b;
}

// One record's header for the header struct: the record and whether it is
// of the extended form.
struct HeaderOfRecord {
    const WaveformHeader* header;
    bool extended;
};

// The header variable: a 1 x K struct array, one element a record, of the
// header fields that the records' forms show, in the table's order (the
// extended form's own fields where any record is of that form). A field
// that a record's form does not show is [] in its element. Reals are
// double, words int16, counts uint32, the fields that hold a code the
// code's name (char).
inline MatBytes headerStruct(const std::string& name, const std::vector<HeaderOfRecord>& records)
{
    bool anyExtended = false;
    for (const HeaderOfRecord& r : records)
        anyExtended = anyExtended || r.extended;
    std::string names;
    for (const HeaderField& f : headerFieldTable)
        if (f.shown(anyExtended)) {
            names += f.name;
            names.append(fieldNameRoom - std::strlen(f.name), '\0');
        }
    MatBytes fields;
    for (const HeaderOfRecord& r : records) {
        const WaveformHeader& h = *r.header;
        for (const HeaderField& f : headerFieldTable) {
            if (!f.shown(anyExtended))
                continue;
            if (!f.shown(r.extended)) {
                fields.append(emptyElement(""));
                continue;
            }
            switch (f.type) {
            case FieldType::real:
                fields.append(doubleElement("", h.*f.real));
                break;
            case FieldType::word:
                if (f.codes)
                    fields.append(charElement("", symbolName(f.codes, h.*f.word)));
                else
                    fields.append(
                        scalarElement("", mxINT16_CLASS, miINT16, static_cast<std::uint16_t>(h.*f.word), 2));
                break;
            case FieldType::count:
                fields.append(scalarElement("", mxUINT32_CLASS, miUINT32, h.*f.count, 4));
                break;
            case FieldType::reserved:
                break;
            }
        }
    }
    MatBytes body = arrayHead(mxSTRUCT_CLASS, 1, static_cast<std::uint32_t>(records.size()), name);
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
inline MatBytes fileHeader()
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

// An output written at offsets; it keeps where it stands so that a write
// that follows the last one does not seek.
class PlacedOutput {
public:
    explicit PlacedOutput(std::FILE* out = nullptr) : out_(out) {}

    // Writes count bytes at offset at; the error number of the seek or the
    // write that failed, otherwise 0.
    int putAt(Offset at, const unsigned char* bytes, std::size_t count)
    {
        if (at != position_) {
            errno = 0;
            if (!seekTo(out_, at, SEEK_SET))
                return errno != 0 ? errno : EIO;
            position_ = at;
        }
        errno = 0;
        if (count != 0)
            std::fwrite(bytes, 1, count, out_);
        position_ += static_cast<Offset>(count);
        if (std::ferror(out_))
            return errno != 0 ? errno : EIO;
        return 0;
    }

private:
    std::FILE* out_;
    Offset position_ = -1;  // where the output stands; -1 before the first write
};

// The places of the three sample regions of a file of points rows and
// columns channels: the values of time (points doubles), of volts (points
// x columns doubles, a column a channel) and of codes (points x columns
// int16), and where the padding after the codes begins.
struct SampleRegions {
    Offset timeAt = 0;
    Offset voltsAt = 0;
    Offset codesAt = 0;
    Offset tailAt = 0;
};

// Writes the file's first 128 bytes at start, then the heads of the time,
// volts and codes variables before their regions, and gives the regions'
// places; the error number of a failed seek or write, otherwise 0.
inline int putSampleHeads(PlacedOutput& out, Offset start, std::uint32_t points, std::uint32_t columns,
                          SampleRegions& regions)
{
    const std::uint64_t n = points;
    const std::uint64_t k = columns;
    MatBytes head = fileHeader();
    MatBytes timeHead = numericHead("time", mxDOUBLE_CLASS, points, 1, miDOUBLE, 8 * n);
    MatBytes voltsHead = numericHead("volts", mxDOUBLE_CLASS, points, columns, miDOUBLE, 8 * n * k);
    MatBytes codesHead = numericHead("codes", mxINT16_CLASS, points, columns, miINT16, 2 * n * k);
    regions.timeAt = start + static_cast<Offset>(head.size() + timeHead.size());
    regions.voltsAt = regions.timeAt + static_cast<Offset>(8 * n + voltsHead.size());
    regions.codesAt = regions.voltsAt + static_cast<Offset>(8 * n * k + codesHead.size());
    regions.tailAt = regions.codesAt + static_cast<Offset>(2 * n * k);
    head.append(timeHead);
    if (int error = out.putAt(start, head.data(), head.size()))
        return error;
    if (int error = out.putAt(regions.timeAt + static_cast<Offset>(8 * n), voltsHead.data(), voltsHead.size()))
        return error;
    return out.putAt(regions.voltsAt + static_cast<Offset>(8 * n * k), codesHead.data(), codesHead.size());
}

}  // namespace mat
