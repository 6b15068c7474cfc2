// SPDX-License-Identifier: Apache-2.0
// The header record and its packed image, read and written field by field
// as the table of header fields lays them out.
#include "header/waveform_header.h"

#include "header/byte_order.h"
#include "header/header_fields.h"

// A cursor walks the table and moves on by each row's width, so a field's offset is the sum of the
// widths before it: acqMode, after four doubles, sits at byte 32. No length is passed in, so the
// caller must supply the whole image of the form.
void decodeHeaderImage(const unsigned char* image, bool extended, WaveformHeader& header)
{
    const unsigned char* at = image;
    for (const HeaderField& f : headerFieldTable) {
        int width = f.width(extended);
        // Skipped before the load, so that horzOffset, or acqLength in the short form, keeps its
        // value in header.
        if (width == 0)
            continue;
        switch (f.type) {
        case FieldType::real:
            header.*f.real = loadDouble(at);
            break;
        case FieldType::word:
            header.*f.word = loadShort(at);
            break;
        case FieldType::count:
            header.*f.count = loadLong(at);
            break;
        // Nothing is stored, but the cursor still passes the 32 bytes: cHeaderIndex is read at 184
        // in the extended form.
        case FieldType::reserved:
            break;
        }
        at += width;
    }
}

void encodeShortImage(const WaveformHeader& header, unsigned char* image)
{
    unsigned char* at = image;
    for (const HeaderField& f : headerFieldTable) {
        int width = f.width(false);
        if (width == 0)
            continue;
        switch (f.type) {
        case FieldType::real:
            storeDouble(at, header.*f.real);
            break;
        case FieldType::word:
            storeShort(at, header.*f.word);
            break;
        case FieldType::count:
            storeLong(at, header.*f.count);
            break;
        // Not reached, since the reserved row has short width 0.
        case FieldType::reserved:
            break;
        }
        at += width;
    }
}
