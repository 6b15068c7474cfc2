// SPDX-License-Identifier: Apache-2.0
// Scratch files, quiet streams and the settings selector of the fuzz targets.
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/conversion.h"
#include "core/record_driver.h"
#include "cli/file_pass.h"
#include "cli/options.h"
#include "cli/printed_messages.h"
#include "core/streams.h"
#include "core/settings.h"
#include "header/waveform_header.h"
#include "readers/isf_tokenizer.h"
#include "writers/export_writer.h"
#include "writers/preamble_writer.h"

#include <nlohmann/json.hpp>

namespace {

std::string scratch;

// The settings the selector (or the option pass) chose for the input being
// converted, and what the conversion of it read: the targets take one input
// at a time and check it against them afterwards.
ConversionSettings settings;
RunOptions options;
struct ReadRecord {
    WaveformHeader header{};
    bool extended = false;
    IsfLayout isf;
};
ReadRecord lastRead;

const char* const outputExtensions[] = {"isf", "dat", "csv", "wav", "asc", "wfm", "svg", "json", "npy", "sr"};

void removeScratchDir()
{
    removeScratchFiles();
    rmdir(scratch.c_str());
}

// Output forms of a binary waveform input: ISF 8-bit, ISF 16-bit, ISF with
// ASCII data, raw samples, spreadsheet, Mathcad, ASCII list, no output.
const char* const wfmForms[8][2] = {
    {nullptr, nullptr}, {"-8-", nullptr}, {"-b-", nullptr}, {"-r", nullptr},
    {"-l", nullptr},    {"-m", nullptr},  {"-p-", "-b-"},   {"-p-", "-d-"},
};

// Output forms of an ISF input: binary waveform file, the same with a leading
// ':', spreadsheet, Mathcad, raw samples, ASCII list, 16-bit samples with a
// curve header, no output.
const char* const isfForms[8][2] = {
    {"-w", nullptr}, {"-x", nullptr},  {"-l", nullptr},   {"-m", nullptr},
    {"-r", nullptr}, {"-r", "-b-"},    {"-p-", "-8-"},    {"-p-", "-d-"},
};

}  // namespace

void quietProcess()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    // glibc's standard streams are plain variables: the program's messages
    // go to /dev/null while the fuzzer keeps descriptor 2 for its own.
    if (std::FILE* sink = std::fopen("/dev/null", "w"))
        stderr = sink;
}

const std::string& scratchDir()
{
    if (!scratch.empty())
        return scratch;
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/veltrane-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        std::abort();
    scratch = name.data();
    std::atexit(removeScratchDir);
    return scratch;
}

std::string chooseSettings(std::uint8_t selector, FuzzInput kind)
{
    settings = ConversionSettings{};
    options = RunOptions{};

    // The top bit with the form bits at 7 and either of the next two bits: an
    // export kind (--npy, --wav, --sigrok), given with letters that it must
    // leave without effect (-w, -d- for a binary waveform input; none for
    // an ISF input, which they would refuse as ISF to ISF), -i and -~ as
    // the selector says. Taken through the option pass, as on the command
    // line.
    unsigned exportBits = (selector & 0x87) == 0x87 ? (selector >> 3) & 3u : 0;
    if (exportBits != 0) {
        static const char* const kinds[] = {nullptr, "--npy", "--wav", "--sigrok"};
        std::vector<const char*> argv{"veltrane"};
        if (kind == FuzzInput::wfm) {
            argv.push_back("-w");
            argv.push_back("-d-");
        }
        if (selector & 0x20)
            argv.push_back("-i");
        if (selector & 0x40)
            argv.push_back("-~");
        argv.push_back(kinds[exportBits]);
        if (optionPass(static_cast<int>(argv.size()), argv.data(), settings, options) != -1)
            std::abort();
        std::string applied;
        for (std::size_t i = 1; i < argv.size(); ++i)
            applied += std::string(applied.empty() ? "" : " ") + argv[i];
        return applied;
    }

    std::vector<const char*> options;
    const char* const* form = (kind == FuzzInput::wfm ? wfmForms : isfForms)[selector & 7];
    // The top bit: a binary waveform input asked for a binary waveform file
    // (the refusal) in place of no output; an ISF input with a preamble in
    // ASCII.
    bool top = (selector & 0x80) != 0;
    if (kind == FuzzInput::wfm && top && (selector & 7) == 7) {
        options.push_back("-w");
    } else {
        for (int i = 0; i < 2; ++i)
            if (form[i])
                options.push_back(form[i]);
        if (kind == FuzzInput::isf && top) {
            options.push_back("-b-");
            options.push_back("-p");
        }
    }
    for (const char* option : options)
        applyOption(option, settings);
    std::vector<const char*> more;
    if (selector & 0x08)
        more.push_back("-s-");
    if (selector & 0x10)
        more.push_back(settings.eight == 1 ? "-8-" : "-8");
    if (selector & 0x20)
        more.push_back("-i");
    if (selector & 0x40)
        more.push_back("-~");
    for (const char* option : more)
        applyOption(option, settings);
    // The top bit with forms 5 and 6 also picks the picture and the JSON
    // export, converting as the option pass leaves an export: -l's
    // settings, with -i and -~ kept.
    ExportKind exportKind = (selector & 0x87) == 0x86 ? ExportKind::svg
                      : (selector & 0x87) == 0x85 ? ExportKind::json
                                                  : ExportKind::standard;
    if (exportKind != ExportKind::standard) {
        ConversionSettings chosen = settings;
        settings = ConversionSettings{};
        applyOption("-l", settings);
        settings.exportKind = exportKind;
        settings.info = chosen.info;
        settings.debug = chosen.debug;
        more.push_back(exportKind == ExportKind::svg ? "--svg" : "--json");
    }

    std::string applied;
    for (const char* option : options)
        applied += std::string(applied.empty() ? "" : " ") + option;
    for (const char* option : more)
        applied += std::string(applied.empty() ? "" : " ") + option;
    return applied;
}

std::string writeScratchInput(const std::uint8_t* data, std::size_t size, FuzzInput kind)
{
    std::string path = scratchDir() + (kind == FuzzInput::wfm ? "/in.wfm" : "/in.isf");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        std::abort();
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0)
            std::abort();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    close(fd);
    return path;
}

namespace {

// The entries of the scratch directory other than the inputs.
std::vector<std::string> scratchEntries()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(scratch.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "in.wfm" && name != "in.isf")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

}  // namespace

void removeScratchFiles()
{
    if (scratch.empty())
        return;
    for (const char* ext : outputExtensions)
        unlink((scratch + "/in." + ext).c_str());
}

FuzzOutcome convertFuzzInput(const std::uint8_t* data, std::size_t size, FuzzInput kind)
{
    FuzzOutcome outcome;
    if (size == 0)
        return outcome;
    chooseSettings(data[0], kind);
    std::string path = writeScratchInput(data + 1, size - 1, kind);
    RunFiles run;
    PrintedMessages messages(run);
    Conversion c(settings, messages, path);
    c.run = &run;
    Status status = convertInput(c, path.c_str(), kind == FuzzInput::wfm ? InputKind::wfm : InputKind::isf);
    std::fputs(classicLine(status).c_str(), stderr);
    // A failure after which nothing more is said is the classic command
    // line's early end, with exit status 1.
    outcome.ended = !status.ok() && status.saidAll;
    // A fault in the data has no error number of its own: -1 stands for it.
    outcome.status = outcome.ended ? 1 : status.ok() ? 0 : shownError(status) != 0 ? shownError(status) : -1;
    lastRead = ReadRecord{c.header, c.extended, c.isf};
    // As the file pass does: a conversion that did not finish loses its
    // temporary.
    if (outcome.ended || outcome.status != 0)
        c.output().discard();
    if (kind == FuzzInput::isf) {
        if (std::FILE* f = std::fopen((scratch + "/in.wfm").c_str(), "rb")) {
            int c;
            while ((c = std::getc(f)) != EOF)
                outcome.wfmOutput.push_back(static_cast<unsigned char>(c));
            std::fclose(f);
        }
    }
    if (exporting(settings)) {
        if (std::FILE* f = std::fopen((scratch + "/in." + exportExtension(settings.exportKind)).c_str(), "rb")) {
            int c;
            while ((c = std::getc(f)) != EOF)
                outcome.exportText.push_back(static_cast<char>(c));
            std::fclose(f);
        }
    }
    const char* input = kind == FuzzInput::wfm ? "wfm" : "isf";
    for (const char* ext : outputExtensions)
        if (std::strcmp(ext, input) != 0 && access((scratch + "/in." + ext).c_str(), F_OK) == 0)
            outcome.outputCreated = true;
    removeScratchFiles();
    // Whatever else is left (a temporary) is a stray file.
    for (const std::string& name : scratchEntries()) {
        outcome.strayFiles = true;
        unlink((scratch + "/" + name).c_str());
    }
    return outcome;
}

namespace {

// Whether text is well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF).
bool validUtf8(const std::string& text)
{
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned lead = *p;
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || end - p < length)
            return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0u) != 0x80)
                return false;
            code = (code << 6) | (p[k] & 0x3Fu);
        }
        static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

std::uint64_t littleEndian(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Whether a .npy, .wav or .sr file has the size and the framing its kind
// gives a record of pointCount(lastRead.header, lastRead.extended) samples.
bool binaryExportHolds(const std::string& f)
{
    std::uint64_t n = pointCount(lastRead.header, lastRead.extended);
    switch (settings.exportKind) {
    case ExportKind::npy: {
        if (f.size() < 10 || std::memcmp(f.data(), "\x93NUMPY\x01\x00", 8) != 0)
            return false;
        std::size_t header = 10 + static_cast<std::size_t>(littleEndian(f, 8, 2));
        std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(n) + ", 2), }";
        return header % 64 == 0 && f.size() == header + 16 * n && f.size() >= 10 + dict.size() &&
               f.compare(10, dict.size(), dict) == 0 && f[header - 1] == '\n';
    }
    case ExportKind::wav:
        return f.size() == 44 + 2 * n && f.compare(0, 4, "RIFF") == 0 && littleEndian(f, 4, 4) == 36 + 2 * n &&
               f.compare(8, 8, "WAVEfmt ") == 0 && littleEndian(f, 24, 4) == sampleRateHz(lastRead.header.horzScalePerPoint) &&
               f.compare(36, 4, "data") == 0 && littleEndian(f, 40, 4) == 2 * n;
    case ExportKind::sigrok:
        // A ZIP archive: a local header first, the end record last (no
        // comment), the floats and some framing between.
        return f.size() > 22 + 4 * n && f.compare(0, 4, "PK\x03\x04") == 0 &&
               f.compare(f.size() - 22, 4, "PK\x05\x06") == 0;
    default:
        return true;
    }
}

// An export's file: a JSON object that a real parser takes, holding the
// record's point count; a picture that is one UTF-8 SVG document; a .npy,
// .wav or .sr file framed as its kind gives the record.
bool exportHolds(const FuzzOutcome& outcome)
{
    const std::string& text = outcome.exportText;
    if (settings.exportKind == ExportKind::json) {
        try {
            nlohmann::json document = nlohmann::json::parse(text);
            return document.is_object() && document.at("points") == pointCount(lastRead.header, lastRead.extended) &&
                   document.at("summary").is_string();
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }
    if (settings.exportKind == ExportKind::svg) {
        const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ";
        const std::string end = "</svg>\n";
        return text.compare(0, start.size(), start) == 0 && text.size() > end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0 && validUtf8(text) &&
               text.size() < 400000;
    }
    return binaryExportHolds(text);
}

// What every conversion must keep to: an early end carries status 1, and a
// success has created an output exactly when one was asked for (an
// export's file as its format requires).
bool outcomeHolds(const FuzzOutcome& outcome)
{
    if (outcome.strayFiles)
        return false;
    if (outcome.ended)
        return outcome.status == 1;
    if (outcome.status != 0)
        return true;
    return outcome.outputCreated == (settings.header != 0 || settings.wave != 0) && exportHolds(outcome);
}

}  // namespace

bool fuzzWfmReader(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return true;
    FuzzOutcome outcome = convertFuzzInput(data, size, FuzzInput::wfm);
    if (!outcomeHolds(outcome))
        return false;
    if (outcome.ended || outcome.status != 0)
        return true;
    // A success has read every part that the header declares: the file is
    // at least as long as the container it describes.
    const std::uint8_t* file = data + 1;
    std::size_t fileSize = size - 1;
    std::size_t colon = fileSize > 0 && file[0] == ':' ? 1 : 0;
    if (fileSize < colon + 8)
        return false;
    std::uint64_t need = colon + 8 + static_cast<std::uint64_t>(file[colon + 7] - '0') + 8;
    if (lastRead.extended) {
        if (lastRead.header.acqCharge < 0)
            return false;
        need += extendedImageLength + 2ULL * static_cast<std::uint64_t>(lastRead.header.acqCharge) + lastRead.header.acqLength + 2;
    } else {
        need += shortImageLength + 64 + 2ULL * lastRead.header.recordLength + 2;
    }
    return fileSize >= need;
}

namespace {

std::uint64_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Whether f is a complete short-form container of `points` samples, as the
// binary waveform reader would accept it without a checksum message.
bool containerHolds(const std::vector<unsigned char>& f, bool colon, std::uint32_t points)
{
    std::size_t at = colon ? 1 : 0;
    if (f.size() < at + 8 || (colon && f[0] != ':') || std::memcmp(&f[at], "LLWFM #", 7) != 0)
        return false;
    at += 7;
    std::string count = std::to_string(2ULL * points + 198);
    if (f[at] != static_cast<unsigned char>('0' + count.size()))
        return false;
    ++at;
    std::uint64_t n = 2ULL * points;
    if (f.size() != at + count.size() + 8 + shortImageLength + 64 + n + 2)
        return false;
    if (std::memcmp(&f[at], count.data(), count.size()) != 0)
        return false;
    at += count.size();
    if (bigEndian(f, at, 4) != 0 || bigEndian(f, at + 4, 4) != ((n + 188) & 0xFFFFFFFFu))
        return false;
    at += 8;
    std::size_t image = at;
    if (bigEndian(f, image + 82, 4) != points)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(shortImageLength); i += 2)
        sum += static_cast<unsigned>(bigEndian(f, image + i, 2));
    at += shortImageLength;
    for (std::size_t i = 0; i < 32; ++i)
        if (f[at + i] != 0 || f[at + 32 + n + i] != 0)
            return false;
    at += 32;
    for (std::uint64_t i = 0; i < n; i += 2)
        sum += static_cast<unsigned>(bigEndian(f, at + i, 2));
    at += n + 32;
    return bigEndian(f, at, 2) == (sum & 0xFFFFu);
}

}  // namespace

bool fuzzIsfReader(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return true;
    FuzzOutcome outcome = convertFuzzInput(data, size, FuzzInput::isf);
    if (!outcomeHolds(outcome))
        return false;
    if (outcome.ended || outcome.status != 0 || !settings.wave)
        return true;
    const ConversionSettings& s = settings;
    if (s.wfm && !s.header && s.bin == 1 && s.eight == 0 && s.raw && !s.swap &&
        !containerHolds(outcome.wfmOutput, s.newWfm != 0, lastRead.header.recordLength))
        return false;
    // A success with samples has read all of them after a preamble of at
    // least six characters: keywords may be abbreviated, so "W;C #0" is one.
    std::uint64_t samples = static_cast<std::uint64_t>(lastRead.header.recordLength) * (lastRead.isf.twoByteSamples ? 2 : 1);
    return size - 1 >= samples + 6;
}

bool fuzzIsfTokenizer(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return true;
    int limit = data[0] * 5 - 40;
    int effective = limit < 1 ? 1 : limit > quotedStringLimit ? quotedStringLimit : limit;
    // A private copy: the stream must not be able to write into the input.
    std::unique_ptr<char[]> text(new char[size - 1]);
    std::memcpy(text.get(), data + 1, size - 1);
    std::FILE* in = fmemopen(text.get(), size - 1, "r");
    if (in == nullptr)
        std::abort();
    std::unique_ptr<char[]> buffer(new char[tokenBufferSize]);

    bool ok = true;
    for (std::size_t calls = 0; ok; ++calls) {
        if (calls > size) {
            ok = false;  // a token that consumed nothing
            break;
        }
        std::memset(buffer.get(), 'Z', tokenBufferSize);
        int code = gettoken(in, buffer.get(), limit);
        if (code == TOKEN_EOF)
            break;
        const void* end = std::memchr(buffer.get(), '\0', tokenBufferSize);
        if (end == nullptr) {
            ok = false;
            break;
        }
        auto length = static_cast<int>(static_cast<const char*>(end) - buffer.get());
        ok = code == TOKEN_STRING ? length <= quotedStringLimit : length <= effective && length > 0;
    }
    std::fclose(in);
    return ok;
}

namespace {

bool isFlag(int v)
{
    return v == 0 || v == 1;
}

bool settingsAreFlags()
{
    const ConversionSettings& s = settings;
    return isFlag(s.header) && isFlag(s.wave) && isFlag(s.eight) && isFlag(s.bin) && isFlag(s.swap) &&
           isFlag(s.info) && isFlag(s.raw) && isFlag(s.spreadSheet) && isFlag(s.mathCad) && isFlag(s.wfm) &&
           isFlag(s.newWfm) && isFlag(s.debug) && (s.vertDiv == 1.0 || s.vertDiv == 256.0);
}

bool namingHolds(const char* arg)
{
    std::string ext = fileExtension(arg);
    if (ext.size() > 3)
        return false;
    for (char c : ext)
        if (c >= 'a' && c <= 'z')
            return false;
    bool wfm = ext == "WFM" || ext == "WF1";
    if (!wfm && ext != "ISF")
        return true;
    // --info writes no file: there is no output name to check.
    if (settings.exportKind == ExportKind::info)
        return true;
    {
        InputKind kind = wfm ? InputKind::wfm : InputKind::isf;
        Status refused = refuseOutputForm(arg, kind, settings);
        if (!refused.ok())
            return refused.saidAll;  // a refusal
        std::string name = outputName(arg, kind, settings);
        std::string stem(arg);
        std::size_t slash = stem.rfind('/');
        std::size_t dot = stem.find('.', slash == std::string::npos ? 0 : slash + 1);
        if (dot == std::string::npos)
            return false;
        stem.resize(dot + 1);
        // Three letters, or an export kind's own extension ("json" has four).
        std::size_t letters = exporting(settings) ? std::strlen(exportExtension(settings.exportKind)) : 3;
        if (name.size() != stem.size() + letters || name.compare(0, stem.size(), stem) != 0)
            return false;
        for (std::size_t i = stem.size(); i < name.size(); ++i)
            if (name[i] < 'a' || name[i] > 'z')
                return false;
    }
    return true;
}

}  // namespace

bool fuzzOptionPass(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args{"veltrane"};
    if (size > 0) {
        std::string text(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        for (;;) {
            std::size_t nul = text.find('\0', start);
            args.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
            if (nul == std::string::npos)
                break;
            start = nul + 1;
        }
    }
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());

    int status = optionPass(argc, argv.data(), settings, options);
    if (status != -1 && status != 0 && status != 1)
        return false;
    if (!settingsAreFlags())
        return false;
    if (status == -1)
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] != '-' && !namingHolds(argv[i]))
                return false;
    return true;
}
