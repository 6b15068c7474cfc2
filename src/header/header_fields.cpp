// SPDX-License-Identifier: Apache-2.0
// The table of header fields, and what the compiler can check of it: the
// widths add up to both image lengths, and each width is its field's size.
#include "header/header_fields.h"

namespace {
using H = WaveformHeader;
}  // namespace

// Every row names its widths in both images; a row left out does not
// compile, since a field has no default.
constexpr HeaderField headerFieldTable[headerFieldCount] = {
    {"vertPos", &H::vertPos, 8, 8},
    {"horzPos", &H::horzPos, 8, 8},
    {"vertZoom", &H::vertZoom, 8, 8},
    {"horzZoom", &H::horzZoom, 8, 8},
    {"acqMode", &H::acqMode, 2, 2, acqMode},
    {"minMaxFormat", &H::minMaxFormat, 2, 2, minMaxFormat},
    {"duration", &H::duration, 8, 8},
    {"vertCpl", &H::vertCpl, 2, 2, vertCpl},
    {"horzUnit", &H::horzUnit, 2, 2, horzUnit},
    {"horzScalePerPoint", &H::horzScalePerPoint, 8, 8},
    {"horzOffset", &H::horzOffset, 0, 0},  // the ISF XZERO, in neither image
    {"vertUnit", &H::vertUnit, 2, 2, vertUnit},
    {"vertOffset", &H::vertOffset, 8, 8},
    {"vertPosDiv", &H::vertPosDiv, 8, 8, "vertPos"},  // the dump shows it under this label
    {"vertGain", &H::vertGain, 8, 8},
    {"recordLength", &H::recordLength, 4, 4},
    {"trigPos", &H::trigPos, 2, 2},
    {"invertState", &H::invertState, 2, 2},
    {"sampleDensity", &H::sampleDensity, 2, 2},
    {"burstSegmentLength", &H::burstSegmentLength, 2, 2},
    {"sourceWfm", &H::sourceWfm, 2, 2, sourceWfm},
    {"videoTrigLineNumber", &H::videoTrigLineNumber, 2, 2},
    {"field", &H::field, 2, 2},
    {"frameSize", &H::frameSize, 2, 2},
    {"lineWidth", &H::lineWidth, 8, 8},
    {"standard", &H::standard, 2, 2},
    {"acqLength", &H::acqLength, 0, 4},
    {"acqZoom", &H::acqZoom, 0, 8},
    {"acqTrigPos", &H::acqTrigPos, 0, 8},
    {"recordStartInAcq", &H::recordStartInAcq, 0, 8},
    {"acqTrigPosRelRecLen", &H::acqTrigPosRelRecLen, 0, 8},
    {"acqCharge", &H::acqCharge, 0, 2},
    {"acqState", &H::acqState, 0, 2},
    HeaderField(32),
    {"cHeaderIndex", &H::cHeaderIndex, 2, 2},
    {"interpType", &H::interpType, 2, 2},
    {"ttOffset", &H::ttOffset, 2, 2},
    {"acqModeAndDigInfo", &H::acqModeAndDigInfo, 2, 2},
    {"realPointOffset", &H::realPointOffset, 2, 2},
    {"realPointSpacing", &H::realPointSpacing, 2, 2},
};

namespace {

constexpr int imageLength(bool extended)
{
    int sum = 0;
    for (const HeaderField& f : headerFieldTable)
        sum += f.width(extended);
    return sum;
}

// A field's size in the record, which is its size in an image.
constexpr int typeSize(FieldType type)
{
    switch (type) {
    case FieldType::real:
        return sizeof(double);
    case FieldType::word:
        return sizeof(std::int16_t);
    case FieldType::count:
        return sizeof(std::uint32_t);
    case FieldType::reserved:
        break;
    }
    return 0;
}

constexpr bool widthsAreSizes()
{
    for (const HeaderField& f : headerFieldTable) {
        if (f.type == FieldType::reserved) {
            if (f.shortWidth != 0 || f.extendedWidth <= 0)
                return false;
            continue;
        }
        int size = typeSize(f.type);
        if ((f.shortWidth != 0 && f.shortWidth != size) || (f.extendedWidth != 0 && f.extendedWidth != size))
            return false;
    }
    return true;
}

}  // namespace

static_assert(imageLength(false) == shortImageLength, "the short-form widths add up to the image");
static_assert(imageLength(true) == extendedImageLength, "the extended-form widths add up to the image");
static_assert(widthsAreSizes(), "a field is as wide in an image as in the record");
