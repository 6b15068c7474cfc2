// SPDX-License-Identifier: Apache-2.0
// The process-wide settings and per-file reader state.
#include "driver/settings.h"

#include <cstring>

#include "header/waveform_header.h"

// Keeps global state in two groups with separate resets: resetSettings restores the options, while
// resetFileState clears what one waveform file left behind, so neither reset disturbs the other's
// values.
ConversionSettings settings;
RunOptions runOptions;

int bits16 = 0;
int lsborder = 0;
int peakOrEnvMode = 0;
int tavrinel = 0;

const char* exportExtension(ExportKind kind)
{
    switch (kind) {
    case ExportKind::standard:
        break;
    case ExportKind::npy:
        return "npy";
    case ExportKind::wav:
        return "wav";
    case ExportKind::sigrok:
        return "sr";
    case ExportKind::svg:
        return "svg";
    case ExportKind::json:
        return "json";
    case ExportKind::info:
        break;
    }
    // Reached for standard and info, which have no extension here; a caller must test for null
    // before using the result as a string.
    return nullptr;
}

void resetSettings()
{
    settings = ConversionSettings{};
    runOptions = RunOptions{};
}

void resetFileState()
{
    refHead = WaveformHeader{};
    ealWfm = 0;
    std::memset(refStructStr, 0, sizeof refStructStr);
    bits16 = 0;
    lsborder = 0;
    peakOrEnvMode = 0;
    tavrinel = 0;
}
