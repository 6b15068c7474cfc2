// Dispatch by extension, output naming, and the run as a whole.
#include "driver/file_pass.h"

#include <cstdio>
#include <cstring>

#include "driver/file_identity.h"
#include "driver/options.h"
#include "driver/program_end.h"
#include "driver/settings.h"
#include "driver/standard_output.h"
#include "readers/isf_reader.h"
#include "readers/wfm_reader.h"

namespace {

// Position of the '.' that begins the extension, or npos.
std::size_t extensionDot(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return name.find('.', start);
}

}  // namespace

std::string fileExtension(const char* name)
{
    std::string text(name);
    std::size_t dot = extensionDot(text);
    std::string ext;
    if (dot == std::string::npos)
        return ext;
    for (std::size_t i = dot + 1; i < text.size() && ext.size() < 3; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        ext += c;
    }
    return ext;
}

std::string outputName(const char* path, InputKind kind)
{
    std::string name(path);
    std::size_t dot = extensionDot(name);
    if (dot == std::string::npos)
        name += '.';
    else
        name.resize(dot + 1);

    const ConversionSettings& s = settings;
    bool isfOutput = s.header && s.bin && s.wave;
    const char* textOrRaw = s.spreadSheet ? "csv" : s.bin ? "wav" : "asc";
    if (kind == InputKind::wfm) {
        if (s.wfm)
            endProgram("Can't convert .WFM file to .WFM file\n");
        name += isfOutput ? (s.mathCad ? "dat" : "isf") : textOrRaw;
    } else {
        if (isfOutput && !s.mathCad)
            endProgram("Can't convert .ISF file to .ISF file\n");
        name += s.wfm ? "wfm" : textOrRaw;
    }
    return name;
}

namespace {

// The inputs of the line are known for the length of the file pass, however
// it ends.
struct RecordedInputs {
    RecordedInputs(int argc, const char* const* argv) { recordInputFiles(argc, argv); }
    ~RecordedInputs() { forgetInputFiles(); }
    RecordedInputs(const RecordedInputs&) = delete;
    RecordedInputs& operator=(const RecordedInputs&) = delete;
};

}  // namespace

int filePass(int argc, const char* const* argv)
{
    RecordedInputs inputs(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-')
            continue;
        std::string ext = fileExtension(arg);
        if (ext == "WFM" || ext == "WF1") {
            resetFileState();
            if (recallWfmFromFile(arg) != 0) {
                std::fprintf(stderr, "Error Converting %s\n", arg);
                return 1;
            }
        } else if (ext == "ISF") {
            resetFileState();
            if (recallIsfFromFile(arg) != 0) {
                // The peak-detect and envelope refusal has said why already.
                if (!(tavrinel && peakOrEnvMode))
                    std::fprintf(stderr, "Error Converting %s\n", arg);
                return 1;
            }
        } else {
            std::fprintf(stderr, "Don't know how to convert %s\n", arg);
        }
    }
    return 0;
}

namespace {

int runPasses(int argc, const char* const* argv)
{
    try {
        int status = optionPass(argc, argv);
        if (status >= 0)
            return status;
        return filePass(argc, argv);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

}  // namespace

int runVeltrane(int argc, const char* const* argv)
{
    return checkStandardOutput(runPasses(argc, argv));
}
