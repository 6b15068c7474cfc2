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

// Decodes the image of the form that extended names (196 bytes, else 124)
// into header, in host byte order. Fields the form does not carry keep their
// values.
void decodeHeaderImage(const unsigned char* image, bool extended, WaveformHeader& header);

// Packs the 31 short-form fields of header into image (124 bytes), in image
// order and big-endian: the layout decodeHeaderImage reads for the short form,
// on a host of either byte order. Nothing beyond the 124 bytes is written.
void encodeShortImage(const WaveformHeader& header, unsigned char* image);
