// SPDX-License-Identifier: Apache-2.0
// The table of input formats: the binary waveform container and ISF.
#include "readers/input_format.h"

#include "readers/isf_reader.h"
#include "readers/wfm_reader.h"

namespace {

const InputFormat formats[] = {
    {InputKind::wfm, beginsWithMagic, wfmReader, MessageOrder::beforeOutput},
    {InputKind::isf, beginsWithPreamble, isfReader, MessageOrder::afterStart},
};

}  // namespace

const InputFormat& inputFormat(InputKind kind)
{
    return kind == InputKind::wfm ? formats[0] : formats[1];
}

const InputFormat* recognisedFormat(const unsigned char* bytes, std::size_t count)
{
    for (const InputFormat& format : formats)
        if (format.recognises(bytes, count))
            return &format;
    return nullptr;
}
