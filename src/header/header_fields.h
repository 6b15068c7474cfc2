// SPDX-License-Identifier: Apache-2.0
// The fields of the header record, each declared once: its name, its member,
// its width in the short and in the extended image, its code table and the
// label of the header dump. Decoding an image, packing the short image, the
// header dump and the JSON document all walk this one table, so that a field
// is added, moved or renamed in one row. The rows stand in image order, which
// is also the order in which the dump and the JSON document list the fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "header/code_tables.h"
#include "header/waveform_header.h"

// How a field is held: in the record and, big-endian, in the images.
enum class FieldType : unsigned char {
    real,      // double, 8 bytes
    word,      // std::int16_t, 2 bytes
    count,     // std::uint32_t, 4 bytes
    reserved,  // bytes of an image that belong to no field
};

struct HeaderField {
    const char* name;    // as the JSON document names it
    const char* label;   // as the header dump shows it
    FieldType type;
    double WaveformHeader::*real;
    std::int16_t WaveformHeader::*word;
    std::uint32_t WaveformHeader::*count;
    int shortWidth;      // bytes in the short image; 0 when it does not carry the field
    int extendedWidth;   // bytes in the extended image; 0 likewise
    CodeTable codes;     // the names of the field's codes; nullptr when it has none

    constexpr HeaderField(const char* fieldName, double WaveformHeader::*member, int shortBytes, int extendedBytes,
                          const char* dumpLabel = nullptr)
        : name(fieldName), label(dumpLabel ? dumpLabel : fieldName), type(FieldType::real), real(member),
          word(nullptr), count(nullptr), shortWidth(shortBytes), extendedWidth(extendedBytes), codes(nullptr)
    {
    }
    constexpr HeaderField(const char* fieldName, std::int16_t WaveformHeader::*member, int shortBytes,
                          int extendedBytes, CodeTable codeTable = nullptr)
        : name(fieldName), label(fieldName), type(FieldType::word), real(nullptr), word(member), count(nullptr),
          shortWidth(shortBytes), extendedWidth(extendedBytes), codes(codeTable)
    {
    }
    constexpr HeaderField(const char* fieldName, std::uint32_t WaveformHeader::*member, int shortBytes,
                          int extendedBytes)
        : name(fieldName), label(fieldName), type(FieldType::count), real(nullptr), word(nullptr), count(member),
          shortWidth(shortBytes), extendedWidth(extendedBytes), codes(nullptr)
    {
    }
    // Bytes of the extended image that hold no field.
    constexpr explicit HeaderField(int reservedBytes)
        : name(nullptr), label(nullptr), type(FieldType::reserved), real(nullptr), word(nullptr), count(nullptr),
          shortWidth(0), extendedWidth(reservedBytes), codes(nullptr)
    {
    }

    // The field's width in the image of the form; 0 when it carries none.
    constexpr int width(bool extended) const { return extended ? extendedWidth : shortWidth; }

    // Whether the dump and the JSON document list the field for a record of
    // this form: every field but the extended form's own, which only it shows.
    // A field in neither image (horzOffset) is listed for both.
    constexpr bool shown(bool extended) const
    {
        return type != FieldType::reserved && (extended || shortWidth != 0 || extendedWidth == 0);
    }
};

// The 39 fields of the record and the reserved bytes of the extended image.
constexpr std::size_t headerFieldCount = 40;
extern const HeaderField headerFieldTable[headerFieldCount];
