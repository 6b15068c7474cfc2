// SPDX-License-Identifier: Apache-2.0
// The header record through which every part of the program sees a
// waveform, and its packed big-endian image in a binary waveform file:
// 124 bytes in the short form ("LLWFM #"), 196 in the extended form
// ("LLWF1 #").
#pragma once

#include <cstdint>

struct WaveformHeader {
    double vertPos;
    double horzPos;
    double vertZoom;
    double horzZoom;
    std::int16_t acqMode;
    std::int16_t minMaxFormat;
    double duration;
    std::int16_t vertCpl;
    std::int16_t horzUnit;
    double horzScalePerPoint;
    double horzOffset;  // in neither image: the ISF XZERO
    std::int16_t vertUnit;
    double vertOffset;
    double vertPosDiv;
    double vertGain;
    std::uint32_t recordLength;
    std::int16_t trigPos;
    std::int16_t invertState;
    std::int16_t sampleDensity;
    std::int16_t burstSegmentLength;
    std::int16_t sourceWfm;
    std::int16_t videoTrigLineNumber;
    std::int16_t field;
    std::int16_t frameSize;
    double lineWidth;
    std::int16_t standard;
    // Extended form only.
    std::uint32_t acqLength;
    double acqZoom;
    double acqTrigPos;
    double recordStartInAcq;
    double acqTrigPosRelRecLen;
    std::int16_t acqCharge;
    std::int16_t acqState;
    // Both forms again.
    std::int16_t cHeaderIndex;
    std::int16_t interpType;
    std::int16_t ttOffset;
    std::int16_t acqModeAndDigInfo;
    std::int16_t realPointOffset;
    std::int16_t realPointSpacing;
};

constexpr int shortImageLength = 124;
constexpr int extendedImageLength = 196;

// Widths in bytes of the 31 short-form fields in image order, then 0.
extern const std::int16_t refStructMap[32];

// Decodes the image of the short form, or of the extended form when
// extended, into header, in host byte order. Fields the form does not carry
// keep their values.
void decodeHeaderImage(const unsigned char* image, bool extended, WaveformHeader& header);

// Packs the 31 short-form fields of header into image (124 bytes), in image
// order and big-endian: the layout decodeHeaderImage decodes for the short
// form, on a host of either byte order.
void encodeShortImage(const WaveformHeader& header, unsigned char* image);

// Packs the 31 short-form fields of record into image, in image order and
// big-endian, field k in widths[k] bytes (encodeShortImage with the widths
// of refStructMap).
void struct2char(unsigned char* image, const WaveformHeader* record, const std::int16_t* widths);
