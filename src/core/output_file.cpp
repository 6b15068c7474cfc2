// SPDX-License-Identifier: Apache-2.0
// The checked open, the temporary and the checked close of an output file,
// written once over the platform layer.
#include "core/output_file.h"

#include <cerrno>
#include <cstring>

using platform::FileFacts;
using platform::FileKind;
using platform::Handle;
using platform::OpenRule;

void RunFiles::recordInputs(int argc, const char* const* argv)
{
    forgetInputs();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        platform::FileId id;
        if (arg[0] == '-' || !platform::identityOfPath(arg, id))
            continue;
        record(arg, id);
    }
}

void RunFiles::record(const std::string& name, const platform::FileId& id)
{
    // The first name of each file answers for it, as the line orders them.
    if (firstNamed_.emplace(std::make_pair(id.device, id.index), recorded_.size()).second)
        recorded_.push_back({name, id});
}

void RunFiles::recordInput(const std::string& path)
{
    // Standard input is a file to keep only where it is one: a pipe, a
    // terminal or the null device is no file that an output could replace.
    if (path == "-") {
        platform::FileFacts facts = platform::factsOfStandardStream(0);
        if (facts.kind == platform::FileKind::regular && facts.identified)
            record(path, facts.id);
        return;
    }
    platform::FileId id;
    if (platform::identityOfPath(path.c_str(), id))
        record(path, id);
}

void RunFiles::forgetInputs()
{
    recorded_.clear();
    firstNamed_.clear();
}

const char* RunFiles::inputWithIdentity(const platform::FileId& id) const
{
    auto found = firstNamed_.find(std::make_pair(id.device, id.index));
    return found == firstNamed_.end() ? nullptr : recorded_[found->second].name.c_str();
}

void RunFiles::flushStandardOutput()
{
    // The caller's error number is kept: a debug message may come between a
    // failed read and the status taken from it.
    int callerError = errno;
    errno = 0;
    if (std::fflush(stdout) != 0) {
        int none = 0;
        standardOutputFailure_.compare_exchange_strong(none, errno != 0 ? errno : EIO);
        platform::passOnWriteSignal();
    }
    errno = callerError;
}

int RunFiles::checkStandardOutput(int status)
{
    flushStandardOutput();
    int failure = standardOutputFailure_.exchange(0);
    if (failure == 0 && std::ferror(stdout))
        failure = EIO;  // a write failed where no flush saw it
    if (failure == 0)
        return status;
    platform::passOnWriteSignal();
    std::clearerr(stdout);
    std::fprintf(stderr, "veltrane: standard output: %s\n", platform::errorText(failure).c_str());
    platform::passOnWriteSignal();
    return 1;
}

Status closeChecked(FilePtr& out, const std::string& name)
{
    std::FILE* f = out.release();
    if (f == nullptr)
        return Status::success();
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        return Status::success();
    return writeFailure(name, errno);  // a full disk often shows only at the close
}

Status writeFailure(const std::string& name, int error)
{
    platform::passOnWriteSignal();
    return Status::failure(error, name, platform::errorText(error != 0 ? error : EIO))
        .shownAs(Status::Line::writeError, name)
        .sayingAll();
}

Status inputRefusal(const std::string& name, const char* input)
{
    Status s = Status::refusal(Status::Kind::isInput, name, std::string());
    s.input = input;
    return s.shownAs(Status::Line::named, name);
}

Status existingRefusal(const std::string& name)
{
    return Status::refusal(Status::Kind::existing, name, std::string()).shownAs(Status::Line::named, name);
}

namespace {

// A failure that ends the file with "veltrane: <name>: <the error's text>".
Status endedBy(int error, const std::string& name)
{
    return Status::failure(error, name, std::string()).shownAs(Status::Line::named, name).sayingAll();
}

// The same status, ending the file.
Status ending(Status s)
{
    return s.sayingAll();
}

}  // namespace

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::noteInput(const char* path, std::FILE* in)
{
    haveInput_ = in != nullptr && platform::identityOfStream(in, inputId_);
    if (haveInput_)
        inputName_ = path;
}

void OutputFile::forgetInput()
{
    haveInput_ = false;
    inputName_.clear();
}

const char* OutputFile::inputWithIdentity(const platform::FileId& id) const
{
    if (haveInput_ && inputId_ == id)
        return inputName_.c_str();
    return run_->inputWithIdentity(id);
}

const char* OutputFile::inputSameAs(const std::string& path) const
{
    platform::FileId id;
    if (!platform::identityOfPath(path, id))
        return nullptr;
    return inputWithIdentity(id);
}

Status OutputFile::refuseInput(const std::string& name) const
{
    const char* input = inputSameAs(name);
    return input ? inputRefusal(name, input) : Status::success();
}

Status OutputFile::failed(int error) const
{
    return Status::failure(error, name_, platform::errorText(error != 0 ? error : EIO));
}

Status OutputFile::open(const std::string& name, Form form)
{
    discard();
    name_ = name;
    if (standardOutput_)
        return openStandardOutput();
    return form == Form::whole ? openWhole() : openDirect();
}

// Standard output, unless its file is one of the inputs.
Status OutputFile::openStandardOutput()
{
    platform::FileId id;
    const char* input = platform::identityOfStandardStream(1, id) ? inputWithIdentity(id) : nullptr;
    return input ? inputRefusal(name_, input) : openStandardCopy(1);
}

// The output is the file of a standard stream: its bytes go through a copy
// of that stream's descriptor, after all that the program wrote to standard
// output before.
Status OutputFile::openStandardCopy(int fd)
{
    run_->flushStandardOutput();
    int error = platform::copyStandardStream(fd, stream_);
    return error != 0 ? failed(error) : Status::success();
}

// The checks of an opened output h: an input is refused and the file of a
// standard stream is written through that stream, h being closed in both
// cases. settled is false when h is neither.
Status OutputFile::settleByIdentity(Handle h, const FileFacts& facts, bool& settled)
{
    const char* input = facts.identified ? inputWithIdentity(facts.id) : nullptr;
    int standard = input ? -1 : platform::standardStreamWriting(facts);
    settled = input != nullptr || standard >= 0;
    if (!settled)
        return Status::success();
    platform::closeHandle(h);
    return input ? inputRefusal(name_, input) : openStandardCopy(standard);
}

// For an output name that could not be opened: when it names a standard
// stream, that stream's file is refused as an input or written through the
// stream; the stream's own descriptor is what is compared with the inputs.
Status OutputFile::settleAsStandardStream(bool& settled)
{
    int standard = platform::standardStreamNamed(name_);
    settled = standard >= 0;
    if (!settled)
        return Status::success();
    platform::FileId id;
    const char* input = platform::identityOfStandardStream(standard, id) ? inputWithIdentity(id) : nullptr;
    return input ? inputRefusal(name_, input) : openStandardCopy(standard);
}

Status OutputFile::openDirect()
{
    // Not emptied by the open: the file is emptied only once the open
    // descriptor is known not to be an input. With --no-clobber only a new
    // file is written, and no other can take its name in between.
    Handle h = platform::noHandle;
    int error = platform::openForWriting(name_, noClobber() ? OpenRule::createNew : OpenRule::createOrOpen, h);
    if (error != 0) {
        // An input the user may not write (a capture kept read-only) is
        // still named as the input it is.
        if (const char* input = inputSameAs(name_))
            return inputRefusal(name_, input);
        if (error == EEXIST && noClobber())
            return existingRefusal(name_);
        bool settled = false;
        Status s = settleAsStandardStream(settled);
        return settled ? s : failed(error);
    }
    FileFacts facts;
    if (int e = platform::factsOfHandle(h, facts)) {
        platform::closeHandle(h);
        return failed(e);
    }
    // The file of a standard stream (reached through /dev/stdout, or named
    // as the file that standard output appends to) is never emptied.
    bool settled = false;
    Status s = settleByIdentity(h, facts, settled);
    if (settled)
        return s;
    // A device or a pipe is written as it is. An empty file is left as it
    // is: on ext4, truncating even an empty file makes its close wait for
    // the blocks of all that was written to be allocated.
    if (facts.kind == FileKind::regular && facts.size != 0) {
        if (int e = platform::truncateHandle(h)) {
            platform::closeHandle(h);
            return failed(e);
        }
    }
    error = platform::streamOnHandle(h, stream_);
    return error != 0 ? failed(error) : Status::success();
}

// Opens the output directly, neither created nor emptied, where it is the
// file of a standard stream or a file other than a regular one; leaves the
// stream empty where it is a regular file (existing, with its mode) or
// missing, for a temporary to replace.
Status OutputFile::openUnlessRegular(bool& existing, unsigned& mode)
{
    existing = false;
    mode = 0;
    Handle h = platform::noHandle;
    int error = platform::openForWriting(name_, OpenRule::existingOnly, h);
    if (error != 0) {
        if (const char* input = inputSameAs(name_))
            return inputRefusal(name_, input);
        bool settled = false;
        Status s = settleAsStandardStream(settled);
        if (settled)
            return s;
        // A regular file that this user may not write (or a missing one) is
        // still replaced by a temporary; anything else fails as the open did.
        FileFacts facts = platform::factsOfPath(name_);
        if (facts.kind == FileKind::missing)
            return Status::success();
        if (facts.kind == FileKind::regular) {
            existing = true;
            mode = facts.mode;
            return Status::success();
        }
        return failed(error);
    }
    FileFacts facts;
    if (int e = platform::factsOfHandle(h, facts)) {
        platform::closeHandle(h);
        return failed(e);
    }
    bool settled = false;
    Status s = settleByIdentity(h, facts, settled);
    if (settled)
        return s;
    if (facts.kind == FileKind::regular) {
        platform::closeHandle(h);
        existing = true;
        mode = facts.mode;
        return Status::success();
    }
    // A device or a named pipe: written through the descriptor that was
    // checked.
    error = platform::streamOnHandle(h, stream_);
    return error != 0 ? failed(error) : Status::success();
}

Status OutputFile::openWhole()
{
    // A name that nothing has is no input, no standard stream's file and no
    // file to keep: its temporary is made at once. One that takes the name
    // meanwhile is still looked at when the temporary takes its place.
    if (nameFree_ || platform::nameMissing(name_))
        return makeTemporary(platform::TargetName::missing, 0);
    if (Status refused = refuseInput(name_); !refused.ok())
        return refused;
    if (run_->noClobber && platform::nameTaken(name_))
        return existingRefusal(name_);
    // Kept from replacing: only a regular file (or a link that leads
    // nowhere) exists; a device or a pipe is written as it is.
    if (keepExisting_) {
        FileKind kind = platform::factsOfPath(name_).kind;
        if (kind == FileKind::regular || (kind == FileKind::missing && platform::nameTaken(name_)))
            return existingRefusal(name_);
    }
    bool existing = false;
    unsigned mode = 0;
    if (Status s = openUnlessRegular(existing, mode); !s.ok())
        return s;
    if (stream_)
        return Status::success();  // a standard stream, a device or a named pipe
    if (existing)
        return makeTemporary(platform::TargetName::replaced, mode);
    return makeTemporary(platform::TargetName::free, 0);
}

// The temporary for the output and the stream on it; mode is a replaced
// file's.
Status OutputFile::makeTemporary(platform::TargetName state, unsigned mode)
{
    if (int error = platform::makeTemporaryBeside(name_, mode, state, temporary_, nameTemporary_))
        return failed(error);
    if (int error = platform::streamOnHandle(temporary_.handle, stream_)) {
        temporary_.handle = platform::noHandle;  // closed by the failed call
        platform::removeTemporary(temporary_);
        return failed(error);
    }
    return Status::success();
}

Status OutputFile::close()
{
    // The temporary is kept from here on: its handle closes with the stream.
    if (pending() && stream_) {
        if (int error = platform::keepTemporary(temporary_)) {
            stream_.reset();
            platform::removeTemporary(temporary_);
            return endedBy(error, name_);
        }
    }
    if (Status s = closeChecked(stream_, name_); !s.ok()) {
        platform::removeTemporary(temporary_);
        return s;
    }
    if (!pending())
        return Status::success();
    // A link made to an input while the output was written is not followed.
    // Without replacing, the temporary takes only a name that nothing has,
    // so that the input is looked for only when the name was taken.
    if (!noClobber()) {
        if (const char* input = inputSameAs(temporary_.target)) {
            platform::removeTemporary(temporary_);
            return ending(inputRefusal(name_, input));
        }
    }
    if (int error = platform::placeTemporary(temporary_, !noClobber())) {
        const char* input = error == EEXIST && noClobber() ? inputSameAs(temporary_.target) : nullptr;
        platform::removeTemporary(temporary_);
        if (input)
            return ending(inputRefusal(name_, input));
        if (error == EEXIST && noClobber())
            return ending(existingRefusal(name_));
        return endedBy(error, name_);
    }
    return Status::success();
}

void OutputFile::discard()
{
    platform::removeTemporary(temporary_);
    stream_.reset();
}
