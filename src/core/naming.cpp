// SPDX-License-Identifier: Apache-2.0
// The extension and output naming rules.
#include "core/naming.h"

#include "core/failure_reason.h"
#include "core/streams.h"
#include "core/settings.h"

namespace {

// Position of the '.' that begins the extension, or npos.
std::size_t extensionDot(const std::string& name, PathRule rule)
{
    // The search starts at the last component, so a '.' in a folder name is not taken for the
    // extension's: "runs.d/tek" gives npos.
    return name.find('.', lastComponentStart(name, rule));
}

}  // namespace

std::string fileExtension(const char* name, PathRule rule)
{
    std::string text(name);
    std::size_t dot = extensionDot(text, rule);
    std::string ext;
    if (dot == std::string::npos)
        return ext;
    // Counts from the first '.', and a later '.' is a character like another: "run.isf.gz" gives
    // "ISF", "a.b.wfm" gives "B.W".
    for (std::size_t i = dot + 1; i < text.size() && ext.size() < 3; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        ext += c;
    }
    return ext;
}

bool inputKindOfName(const char* name, InputKind& kind, PathRule rule)
{
    const std::string ext = fileExtension(name, rule);
    if (ext == "WFM" || ext == "WF1")
        kind = InputKind::wfm;
    else if (ext == "ISF")
        kind = InputKind::isf;
    else
        return false;
    return true;
}

std::string outputName(const char* path, InputKind kind, const ConversionSettings& s, PathRule rule)
{
    std::string name(path);
    std::size_t dot = extensionDot(name, rule);
    // Both branches leave name ending in its '.', ready for the extension: "run" and "run.old.wfm"
    // both become "run.".
    if (dot == std::string::npos)
        name += '.';
    else
        name.resize(dot + 1);

    // An export kind decides the extension alone; the settings below count only when
    // exportExtension gives nullptr.
    if (const char* ext = exportExtension(s.exportKind)) {
        name += ext;
        return name;
    }
    bool isfOutput = s.header && s.bin && s.wave;
    // spreadSheet wins over bin, and "asc" remains when neither is set.
    const char* textOrRaw = s.spreadSheet ? "csv" : s.bin ? "wav" : "asc";
    if (kind == InputKind::wfm) {
        name += isfOutput ? (s.mathCad ? "dat" : "isf") : textOrRaw;
    } else {
        // An ISF input takes no "isf" or "dat" here, whatever isfOutput says.
        name += s.wfm ? "wfm" : textOrRaw;
    }
    return name;
}

Status refuseOutputForm(const char* path, InputKind kind, const ConversionSettings& s)
{
    if (exportExtension(s.exportKind) != nullptr)
        return Status::success();
    bool isfOutput = s.header && s.bin && s.wave;
    if (kind == InputKind::wfm && s.wfm)
        return Status::refusal(Status::Kind::usage, path,
                               "a binary waveform file is not converted into one again; leave out -w and -x")
            .shownAs(Status::Line::wfmIntoWfm)
            .sayingAll();
    if (kind == InputKind::isf && isfOutput && !s.mathCad)
        return Status::refusal(Status::Kind::usage, path,
                               "an ISF file is not converted into one again; choose another output, "
                               "such as -w (binary waveform file) or -l (spreadsheet)")
            .shownAs(Status::Line::isfIntoIsf)
            .sayingAll();
    return Status::success();
}

const char* inputKindName(InputKind kind, bool extended)
{
    if (kind == InputKind::isf)
        return "ISF";
    return extended ? "extended form" : "short form";
}
