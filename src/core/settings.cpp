// SPDX-License-Identifier: Apache-2.0
// The export kinds' extensions.
#include "core/settings.h"

// One case per kind and no default: standard and info break to the shared null return, so the
// result must be tested for null before a string is made of it. Extensions carry no dot.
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
    case ExportKind::mat:
        return "mat";
    case ExportKind::h5:
        return "h5";
    case ExportKind::pwl:
        return "pwl";
    case ExportKind::info:
        break;
    }
    return nullptr;
}
