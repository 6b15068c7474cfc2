// SPDX-License-Identifier: Apache-2.0
// One input of `veltrane convert` into one output.
#include "core/file_conversion.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "core/failure_reason.h"
#include "core/streams.h"
#include "core/waveform_calls.h"
#include "header/code_tables.h"
#include "readers/wfm_reader.h"

namespace {

// The first bytes read to tell the kinds apart, and shown of a file that is
// neither.
constexpr std::size_t sniffLength = 16;

bool isNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the bytes begin with the binary container's magic, after an
// optional ':'.
bool beginsWithMagic(const unsigned char* bytes, std::size_t count)
{
    std::size_t skip = count > 0 && bytes[0] == ':' ? 1 : 0;
    if (count < skip + 7)
        return false;
    return std::memcmp(bytes + skip, "LLWFM #", 7) == 0 || std::memcmp(bytes + skip, "LLWF1 #", 7) == 0;
}

// Whether the bytes begin an ISF preamble: after blanks and an optional
// ':', a name that is a header or preamble keyword, or a waveform source
// ("CH1:WFMPRE:...").
bool beginsWithPreamble(const unsigned char* bytes, std::size_t count)
{
    std::size_t i = 0;
    while (i < count && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i < count && bytes[i] == ':')
        ++i;
    std::string name;
    while (i < count && isNameChar(bytes[i]))
        name += static_cast<char>(bytes[i++]);
    if (name.empty())
        return false;
    return symbolId(headerTok, name.c_str()) != 0 || symbolId(subHeaderTok, name.c_str()) != 0 ||
           upperSymbolId(sourceWfm, name.c_str()) != 0;
}

// The name of a temporary file for standard input's copy: unique in the
// process, with the process's number.
std::string standardInputCopyName()
{
    static std::atomic<unsigned> made{0};
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = ".";
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = static_cast<long>(getpid());
#endif
    std::string name = "veltrane-stdin-" + std::to_string(pid) + "-" + std::to_string(made++);
    return (folder / name).u8string();
}

}  // namespace

Status sniffWaveformKind(const std::string& path, InputKind& kind)
{
    std::uint64_t size = 0;
    return sniffWaveformKind(path, kind, size);
}

Status sniffWaveformKind(const std::string& path, InputKind& kind, std::uint64_t& size)
{
    unsigned char bytes[sniffLength];
    std::size_t got = 0;
    errno = 0;
    if (int error = platform::readFileStart(path, bytes, sizeof bytes, got, size))
        return Status::failure(error, path, platform::errorText(error));
    if (beginsWithMagic(bytes, got)) {
        kind = InputKind::wfm;
        return Status::success();
    }
    if (beginsWithPreamble(bytes, got)) {
        kind = InputKind::isf;
        return Status::success();
    }
    if (got == 0)
        return Status::failure(0, path, "not a waveform file: it is empty");
    return Status::failure(0, path, "not a waveform file: it begins with " + quotedBytes(bytes, got));
}

StandardInputCopy::~StandardInputCopy()
{
    if (temporary_)
        std::remove(path_.c_str());
}

Status StandardInputCopy::make()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    path_ = standardInputCopyName();
    platform::Handle h = platform::noHandle;
    if (int error = platform::openForWriting(path_, platform::OpenRule::createNew, h))
        return Status::failure(error, path_, platform::errorText(error));
    temporary_ = true;
    FilePtr out;
    if (int error = platform::streamOnHandle(h, out))
        return Status::failure(error, path_, platform::errorText(error));
    static constexpr std::size_t chunk = 1 << 16;
    std::vector<char> buffer(chunk);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, chunk, stdin)) != 0) {
        if (std::fwrite(buffer.data(), 1, got, out.get()) != got) {
            int error = errno != 0 ? errno : EIO;
            return Status::failure(error, path_, platform::errorText(error));
        }
    }
    if (std::ferror(stdin)) {
        int error = errno != 0 ? errno : EIO;
        return Status::failure(error, "-", platform::errorText(error));
    }
    if (Status s = closeChecked(out, path_))
        return Status::failure(s.error, path_, platform::errorText(s.error != 0 ? s.error : EIO));
    return Status::success();
}

void failureWords(const Status& s, const std::string& input, const std::string& output, std::string& name,
                  std::string& reason)
{
    // The "NAME: " that text begins with, of the names given.
    auto leadingName = [](const std::string& text, std::initializer_list<const std::string*> names) {
        for (const std::string* n : names)
            if (!n->empty() && text.compare(0, n->size() + 2, *n + ": ") == 0)
                return n;
        return static_cast<const std::string*>(nullptr);
    };
    name = s.name.empty() ? input : s.name;
    if (!s.reason.empty()) {
        reason = s.reason;
        return;
    }
    if (!s.message.empty()) {
        std::string text = s.message;
        const std::string lead = "veltrane: ";
        if (text.compare(0, lead.size(), lead) == 0)
            text.erase(0, lead.size());
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (const std::string* said = leadingName(text, {&s.name, &input, &output})) {
            name = *said;
            reason = text.substr(said->size() + 2);
        } else {
            reason = text;
        }
        return;
    }
    reason = s.error != 0 ? platform::errorText(s.error) : "not converted";
}

FileOutcome convertFile(const FileJob& job, const KindPlan& plan, bool force, RunFiles& run)
{
    FileOutcome outcome;
    auto failed = [&](const Status& s, const std::string& input) {
        outcome.what = FileOutcome::What::failed;
        failureWords(s, input, job.output, outcome.name, outcome.reason);
        outcome.error = s.error;
        if (outcome.name == input)
            outcome.name = job.input;  // standard input's copy is "-"
        return outcome;
    };

    StandardInputCopy copy;
    std::string input = job.input;
    if (job.input == "-") {
        if (Status s = copy.make())
            return failed(s, "-");
        input = copy.path();
    }
    InputKind kind = InputKind::wfm;
    if (Status s = sniffWaveformKind(input, kind, outcome.inputBytes))
        return failed(s, input);
    std::string refusal = refusedInput(plan, kind);
    if (!refusal.empty())
        return failed(Status::failure(EINVAL, input, refusal), input);

    OutputChoices choices;
    choices.whole = true;
    choices.csvHeaderLine = plan.csvHeaderLine;
    choices.keepExisting = !force;
    choices.standardOutput = job.output == "-";
    choices.nameFree = job.freshFolder && !choices.standardOutput;
    choices.run = &run;
    SilentMessages messages;
    ConversionResult result;
    Status s = convertWaveform(input, kind, job.output, plan.settings, messages, &result, choices);
    if (isExistingRefusal(s)) {
        outcome.what = FileOutcome::What::skipped;
        outcome.name = job.output;
        return outcome;
    }
    if (s)
        return failed(s, input);
    outcome.what = FileOutcome::What::converted;
    outcome.badChecksum = !result.checksumMatched();
    outcome.warnings = std::move(result.warnings);
    if (choices.standardOutput)
        run.flushStandardOutput();
    return outcome;
}
