// SPDX-License-Identifier: Apache-2.0
// The library's two plug-in points (detail::convertWith, detail::openReader)
// over the conversion code as the program runs it: one conversion at a time
// in the process, under one mutex, since that code keeps its state in
// process-wide variables (the settings, the header record, the reader flags,
// the noted reason). Each call
//   - sets the settings as the option pass would for the kind's letters,
//     with --verbose, and the output's name (namedOutput);
//   - holds standard error on a temporary file while the conversion runs,
//     so that nothing is printed; the "veltrane: NAME: REASON" line that
//     --verbose gives becomes the Error, a "Bad Checksum" line the checksum
//     mismatch;
//   - writes the output under a temporary name beside it, renamed into its
//     place once complete;
//   - reads a record by converting it into a .npy file (time, volts) and a
//     16-bit raw file (the samples' values) in a private temporary folder,
//     which the Reader then reads block by block.
// Standard error is the process's, so a message that another thread of the
// host prints during a conversion lands in the temporary too.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "api/api_detail.h"
#include "driver/failure_reason.h"
#include "driver/options.h"
#include "driver/program_end.h"
#include "driver/settings.h"
#include "driver/temporary_output.h"
#include "readers/isf_reader.h"
#include "readers/wfm_reader.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"

namespace veltrane {
namespace detail {

namespace {

std::mutex conversionMutex;

// The C locale for this thread while a conversion runs on it.
class CLocale {
public:
    CLocale() : c_(newlocale(LC_ALL_MASK, "C", nullptr)), old_(c_ ? uselocale(c_) : nullptr) {}
    ~CLocale()
    {
        if (c_) {
            uselocale(old_);
            freelocale(c_);
        }
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t c_;
    locale_t old_;
};

// Standard error on a temporary file for the object's life; text() is what
// was written to it.
class HeldStandardError {
public:
    HeldStandardError()
    {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(2) : -1;
        if (saved_ >= 0)
            dup2(fileno(file_), 2);
    }
    ~HeldStandardError()
    {
        restore();
        if (file_)
            std::fclose(file_);
    }
    HeldStandardError(const HeldStandardError&) = delete;
    HeldStandardError& operator=(const HeldStandardError&) = delete;

    std::string text()
    {
        restore();
        std::string all;
        if (!file_)
            return all;
        std::rewind(file_);
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            all.append(buffer, got);
        return all;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// The error number whose text is reason, or 0.
int errorNumberOf(const std::string& reason)
{
    for (int e = 1; e < 200; ++e)
        if (reason == std::strerror(e))
            return e;
    return 0;
}

// What one conversion told on standard error.
struct Told {
    std::string name;    // of the first "veltrane: NAME: REASON" line
    std::string reason;
    std::string lastLine;  // the last other line, a fixed message
    bool badChecksum = false;
};

Told readTold(const std::string& text, const std::string& input, const std::string& written,
              const std::string& output)
{
    Told told;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::string lead = "veltrane: ";
        if (line.compare(0, lead.size(), lead) == 0) {
            if (!told.reason.empty())
                continue;
            std::string rest = line.substr(lead.size());
            for (const std::string* name : {&input, &written}) {
                std::string prefix = *name + ": ";
                if (!name->empty() && rest.compare(0, prefix.size(), prefix) == 0) {
                    told.name = name == &written ? output : input;
                    told.reason = rest.substr(prefix.size());
                }
            }
            if (told.reason.empty()) {
                told.name = input;
                told.reason = rest;
            }
        } else if (line.compare(0, 12, "Bad Checksum") == 0) {
            told.badChecksum = true;
        } else if (!line.empty() && line.compare(0, 8, "Creating") != 0) {
            told.lastLine = line;
        }
    }
    // A fixed message names the written file by its temporary name.
    if (!written.empty()) {
        std::size_t found = told.lastLine.find(written);
        if (found != std::string::npos)
            told.lastLine.replace(found, written.size(), output);
    }
    return told;
}

// The Error of a failed conversion whose status (or 0 for an early end) and
// told text are given.
Error failure(int status, const Told& told, const std::string& input)
{
    std::string name = told.name.empty() ? input : told.name;
    std::string reason = told.reason;
    if (reason.empty())
        reason = !told.lastLine.empty() ? told.lastLine : status > 0 ? std::strerror(status) : "not converted";
    int error = status == 8 || status < 0 ? 0 : status;
    if (status == 0)
        error = errorNumberOf(reason);
    return Error(name, reason, error);
}

// A conversion of input into written (its name as given) under the plan's
// settings. The checksum mismatch comes back in badChecksum. Throws Error,
// naming output for the written file.
void runConversion(const std::string& input, InputKind kind, const std::string& written, const std::string& output,
                   const Plan& plan, bool& badChecksum)
{
    settings = settingsFor(plan);
    runOptions = RunOptions{};
    runOptions.verbose = true;
    resetFileState();
    startFileReasons(input.c_str());
    namedOutput = &written;

    int status = 0;
    bool ended = false;
    HeldStandardError held;
    try {
        status = kind == InputKind::wfm ? recallWfmFromFile(input.c_str()) : recallIsfFromFile(input.c_str());
    } catch (const ProgramEnd&) {
        ended = true;
    }
    if (status != 0 || ended) {
        discardTemporaryOutput();
        showReason();
    }
    namedOutput = nullptr;
    Told told = readTold(held.text(), input, written, output);
    if (status != 0 || ended)
        throw failure(ended ? 0 : status, told, input);
    badChecksum = told.badChecksum;
}

// The folder of a path, with its '/'; empty for a name in the working
// folder.
std::string folderOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates an empty file of a fresh name beside path, with the mode a new
// output gets. Returns its name; throws Error naming output when the folder
// does not take it.
std::string freshNameBeside(const std::string& path, const std::string& output)
{
    static unsigned counter = 0;
    std::string folder = folderOf(path);
    std::string base = path.substr(folder.size());
    for (int tries = 0; tries < 1000; ++tries) {
        std::string name =
            folder + "." + base + ".veltrane-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) {
            int error = errno;
            throw Error(output, std::strerror(error), error);
        }
    }
    throw Error(output, std::strerror(EEXIST), EEXIST);
}

// Removes a file when the object ends, unless kept.
struct Removal {
    std::string name;
    ~Removal()
    {
        if (!name.empty())
            std::remove(name.c_str());
    }
};

// Puts from in the place of to; an existing regular file's permission bits
// pass to the new one.
void putInPlace(const std::string& from, const std::string& to)
{
    struct stat existing;
    if (stat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        chmod(from.c_str(), existing.st_mode & 07777);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        int error = errno;
        throw Error(to, std::strerror(error), error);
    }
}

// Writes the text, then the file's bytes, into out. Returns 0 or the error
// number.
int writeAfter(const std::string& text, const std::string& from, const std::string& out)
{
    FilePtr in = openFile(from, "rb");
    FilePtr to = openFile(out, "wb");
    if (!in || !to)
        return failureStatus();
    std::fwrite(text.data(), 1, text.size(), to.get());
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        std::fwrite(buffer, 1, got, to.get());
    if (std::ferror(in.get()) || std::ferror(to.get()))
        return failureStatus();
    std::FILE* f = to.release();
    if (std::fclose(f) != 0)
        return failureStatus();
    return 0;
}

// The number after "NAME": in a --json object; 0 when it is not there.
unsigned jsonNumber(const std::string& text, const char* name)
{
    std::size_t at = text.find(std::string("\"") + name + "\": ");
    if (at == std::string::npos)
        return 0;
    return static_cast<unsigned>(std::strtoul(text.c_str() + at + std::strlen(name) + 4, nullptr, 10));
}

// The checksums of a binary waveform input as its --json object gives
// them; empty for ISF input.
std::optional<Checksum> checksumOf(InputKind kind, const std::string& input);

}  // namespace

ConversionSettings settingsFor(const Plan& plan)
{
    ConversionSettings made;
    if (plan.exportKind != ExportKind::standard) {
        applyOption("-l", made);
        made.exportKind = plan.exportKind;
    } else {
        for (const std::string& letter : plan.letters)
            applyOption(letter.c_str(), made);
    }
    return made;
}

std::optional<Checksum> convertWith(const std::string& input, InputKind kind, const std::string& output,
                                    const Plan& plan)
{
    std::lock_guard<std::mutex> lock(conversionMutex);
    CLocale c;
    Removal written{freshNameBeside(output, output)};
    bool bad = false;
    runConversion(input, kind, written.name, output, plan, bad);
    std::optional<Checksum> sums = checksumOf(kind, input);
    if (plan.csvHeaderLine) {
        Removal whole{freshNameBeside(output, output)};
        std::string line = csvHeaderLine(headerFrom(refHead, ealWfm != 0));
        if (int error = writeAfter(line, written.name, whole.name))
            throw Error(output, std::strerror(error), error);
        putInPlace(whole.name, output);
        whole.name.clear();
    } else {
        putInPlace(written.name, output);
        written.name.clear();
    }
    return sums;
}

namespace {

// A record converted into a .npy file and a 16-bit raw file, read back a
// block at a time.
class TodaySource : public Reader::Source {
public:
    TodaySource(Description description, std::optional<Checksum> sums, FilePtr npy, FilePtr raw)
        : description_(std::move(description)), sums_(sums), npy_(std::move(npy)), raw_(std::move(raw))
    {
    }

    const Description& description() const override { return description_; }

    bool next(Block& block, std::size_t maxPoints) override
    {
        block.first = given_;
        block.time.clear();
        block.volts.clear();
        block.codes.clear();
        std::uint64_t left = description_.points - given_;
        std::size_t count = left < maxPoints ? static_cast<std::size_t>(left) : maxPoints;
        if (count == 0) {
            done_ = true;
            return false;
        }
        std::vector<unsigned char> rows(16 * count);
        std::vector<unsigned char> words(2 * count);
        if (std::fread(rows.data(), 16, count, npy_.get()) != count ||
            std::fread(words.data(), 2, count, raw_.get()) != count)
            throw Error(description_.input, "the converted samples could not be read back", EIO);
        block.time.resize(count);
        block.volts.resize(count);
        block.codes.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            block.time[k] = littleDouble(&rows[16 * k]);
            block.volts[k] = littleDouble(&rows[16 * k + 8]);
            block.codes[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(words[2 * k] | (words[2 * k + 1] << 8)));
        }
        given_ += count;
        return true;
    }

    std::optional<Checksum> checksum() const override { return done_ ? sums_ : std::nullopt; }

private:
    static double littleDouble(const unsigned char* bytes)
    {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | bytes[i];
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    Description description_;
    std::optional<Checksum> sums_;
    FilePtr npy_;
    FilePtr raw_;
    std::uint64_t given_ = 0;
    bool done_ = false;
};

// A private folder under the temporary folder, removed with its files.
struct PrivateFolder {
    std::string path;
    PrivateFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            int error = errno;
            throw Error(pattern, std::strerror(error), error);
        }
        path = pattern;
    }
    ~PrivateFolder()
    {
        std::remove((path + "/samples.npy").c_str());
        std::remove((path + "/samples.raw").c_str());
        std::remove((path + "/record.json").c_str());
        rmdir(path.c_str());
    }
};

std::optional<Checksum> checksumOf(InputKind kind, const std::string& input)
{
    if (kind == InputKind::isf)
        return std::nullopt;
    PrivateFolder folder;
    std::string name = folder.path + "/record.json";
    Plan json;
    json.exportKind = ExportKind::json;
    bool bad = false;
    runConversion(input, kind, name, input, json, bad);
    FilePtr in = openFile(name, "rb");
    std::string text;
    char buffer[4096];
    std::size_t got;
    while (in && (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        text.append(buffer, got);
    return Checksum{jsonNumber(text, "stored"), jsonNumber(text, "computed")};
}

}  // namespace

std::unique_ptr<Reader::Source> openReader(const std::string& input, InputKind kind)
{
    std::lock_guard<std::mutex> lock(conversionMutex);
    CLocale c;
    PrivateFolder folder;
    std::string npyName = folder.path + "/samples.npy";
    std::string rawName = folder.path + "/samples.raw";
    bool bad = false;

    Plan npy;
    npy.exportKind = ExportKind::npy;
    runConversion(input, kind, npyName, input, npy, bad);
    Description d;
    d.input = input;
    d.kind = kindName(kind, ealWfm != 0);
    d.summary = summaryLine();
    d.points = pointCount();
    d.header = headerFrom(refHead, ealWfm != 0);
    std::optional<Checksum> sums = checksumOf(kind, input);

    Plan raw;
    raw.letters = {"-r", "-8-"};
    runConversion(input, kind, rawName, input, raw, bad);

    FilePtr npyFile = openFile(npyName, "rb");
    FilePtr rawFile = openFile(rawName, "rb");
    unsigned char lead[10];
    if (!npyFile || !rawFile || std::fread(lead, 1, sizeof lead, npyFile.get()) != sizeof lead ||
        std::fseek(npyFile.get(), 10 + (lead[8] | (lead[9] << 8)), SEEK_SET) != 0)
        throw Error(input, "the converted samples could not be read back", EIO);
    return std::make_unique<TodaySource>(std::move(d), sums, std::move(npyFile), std::move(rawFile));
}

}  // namespace detail
}  // namespace veltrane
