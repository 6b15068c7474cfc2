// SPDX-License-Identifier: Apache-2.0
// The system calls that the program's files need, in one form for every
// system it runs on. Each is implemented once for POSIX (posix_*.cpp) and
// once for Windows (windows_*.cpp); what the program does with them (which
// output is refused, which is emptied, when a temporary takes an output's
// place) is written once above this layer, in src/core/output_file.cpp.
//
// Names are UTF-8 everywhere; a Windows implementation converts them. An
// error is the error number of the failed call (an errno value; Windows
// system errors are translated), 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, FileCloser>;

// A file is known by its device (on Windows, the serial number of its
// volume) and its number on that device (the inode number, the file index).
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
};
inline bool operator==(const FileId& a, const FileId& b)
{
    return a.device == b.device && a.index == b.index;
}

enum class FileKind { missing, regular, directory, other };

// What a name or an open file is. On Windows a file on a disk is regular
// and the mode is 0; identified is false where the system gives no
// identity (a console, a pipe).
struct FileFacts {
    FileKind kind = FileKind::missing;
    bool identified = false;
    FileId id;
    unsigned mode = 0;        // the permission bits (0777)
    std::uint64_t size = 0;   // a regular file's size in bytes
};

// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
constexpr Handle noHandle = -1;

// Opens a stream on the file with the C library's mode ("rb", "wb"); empty
// on failure, errno set.
Stream openStream(const std::string& name, const char* mode);

// The identity of the file that path names, following symbolic links;
// false when there is none (no such file).
bool identityOfPath(const std::string& path, FileId& id);

// Opens a binary reading stream on the file name; seekable is false where
// the file cannot seek (a pipe, a FIFO, a terminal), whose bytes can be read
// only once. Returns 0 or the error number of the failed open.
int openForReading(const std::string& name, Stream& in, bool& seekable);

// True when name reaches a pipe, a FIFO or a socket, whose bytes can be
// read only once; looked at without opening it. Windows: always false.
bool readableOnce(const std::string& name);

// Reads the first bytes (up to most) of the file that in reads into bytes,
// from its start, leaving the stream where it was; nothing may have been
// read through the stream yet. got is how many; also gives the file's size.
// Returns 0 or the error number of the failed read.
int readStreamStart(std::FILE* in, unsigned char* bytes, std::size_t most, std::size_t& got, std::uint64_t& size);

// Reads up to most bytes from the descriptor fd into bytes; got is how
// many, 0 at the end of the file. Returns 0 or the error number of the read
// itself (EINTR where a signal cut it short before any byte came).
int readDescriptor(int fd, unsigned char* bytes, std::size_t most, std::size_t& got);

// A file to write and read back that nobody else can reach, in the
// temporary folder (TMPDIR, or /tmp where that is not set or cannot take
// it; on Windows the system's), the stream on it opened for both: Linux
// makes it without a name (O_TMPFILE) where the folder's file system allows
// it; otherwise it is made at 0600 and its name removed at once on POSIX,
// and deleted when it closes on Windows. Nothing of it is left however the
// program ends. Returns 0 or the error number.
int makeScratchFile(Stream& file);

// Reads where makeScratchFile makes its files (the environment) now, on
// the calling thread, once for the process; otherwise its first call reads
// it. For a caller whose other threads may change the environment.
void readTemporaryFolder();

// The identity of the file that the stream reads or writes; false when it
// has none to give.
bool identityOfStream(std::FILE* f, FileId& id);

// What the file that the stream reads or writes is. Returns 0 or the error
// number.
int factsOfStream(std::FILE* f, FileFacts& facts);

// The kind and mode of the file path names, following symbolic links.
// Windows: a name that exists and is no folder is regular.
FileFacts factsOfPath(const std::string& path);

// True when anything has the name, a dangling symbolic link included.
bool nameTaken(const std::string& path);

// True only when the system says that nothing has the name (POSIX: lstat
// fails with ENOENT): no file, no link, no device. Windows: always false,
// the name is looked at in full.
bool nameMissing(const std::string& path);

// What the open file is. Returns 0 or the error number.
int factsOfHandle(Handle h, FileFacts& facts);

enum class OpenRule {
    createOrOpen,  // created when missing, never emptied here
    createNew,     // only a new file: EEXIST where the name is taken
    existingOnly,  // neither created nor emptied
};

// Opens name for writing by the rule; a new file gets 0666 less the umask.
// Returns 0 or the error number; a folder opened to be created gives
// EISDIR.
int openForWriting(const std::string& name, OpenRule rule, Handle& h);

// Empties the open file. Returns 0 or the error number.
int truncateHandle(Handle h);

void closeHandle(Handle h);

// Puts a binary writing stream on h, which it then owns; h is closed when
// that fails. Returns 0 or the error number.
int streamOnHandle(Handle h, Stream& out);

// The standard stream (1, 2, then on POSIX 0) that writes to the file of
// facts; -1 when none does. A console or a pipe has no file to compare.
int standardStreamWriting(const FileFacts& facts);

// The standard stream writing to the file that name reaches, for a name
// that no open reaches (POSIX: a link to /dev/stdout on a socket); -1 when
// none, always on Windows.
int standardStreamNamed(const std::string& name);

// The identity of the standard stream fd's file; false when it has none.
bool identityOfStandardStream(int fd, FileId& id);

// What the standard stream fd's file is (missing where fd is closed).
FileFacts factsOfStandardStream(int fd);

// A binary stream on a copy of the standard stream fd's descriptor, which
// shares its position and its append mode. Returns 0 or the error number.
int copyStandardStream(int fd, Stream& out);

// POSIX: takes each closed one of descriptors 0, 1, 2 with the null device
// opened read-only. Windows: does nothing.
void takeClosedStandardDescriptors();

// The temporary that an output is written to before it takes the output's
// place. While it exists it is in the signal registry (see below).
struct TemporaryRecord;
struct Temporary {
    Handle handle = noHandle;   // the open file; not owned once a stream has it
    std::string target;         // the name it takes (beside which it was made)
    TemporaryRecord* record = nullptr;  // its entry in the registry; nullptr when there is none
    // Linux: a file made without a name in the target's folder (O_TMPFILE).
    // It has no entry to remove and is gone with its last descriptor; kept
    // holds a copy of the descriptor from keepTemporary on, so that the file
    // outlives the stream's close until it is linked at the target.
    bool unnamed = false;
    Handle kept = noHandle;

    // True from its making until it is placed or removed.
    bool exists() const { return record != nullptr || unnamed; }
};

// What the output's name is when its temporary is made.
enum class TargetName {
    missing,   // nothing has the name (nameMissing): no link to follow
    free,      // no regular file to replace; a link is followed to its target
    replaced,  // a regular file that the temporary is to replace
};

// Makes a new temporary beside the file that name finally names (on POSIX,
// following symbolic links, also to a missing target, unless the name is
// missing). A new file gets what creating one there gives (on POSIX 0666
// less the umask, or as the folder's default ACL says); one that replaces a
// file (state replaced) gets mode for its permission bits, where the system
// has them.
// On Linux it is made without a name where the folder's file system and
// /proc/self/fd allow it; otherwise it is named .veltrane-XXXXXX (a random
// name, made only where none is) and recorded for removal on a signal
// before one can find it unrecorded; on Windows it is also deleted when
// its handle closes, until keepTemporary. With named, it is always the
// named one, for a writer that opens the file again by its name
// (temporaryPath). Returns 0 or the error number.
int makeTemporaryBeside(const std::string& name, unsigned mode, TargetName state, Temporary& temporary,
                        bool named = false);

// The name of a named temporary, by which it can be opened again; empty
// for one without a name.
std::string temporaryPath(const Temporary& temporary);

// Must be called while the temporary's handle is open, once every byte was
// written. Windows: clears the temporary's deletion on close. POSIX: keeps
// an unnamed temporary open past the close of its handle; nothing to do for
// a named one. Returns 0 or the error number.
int keepTemporary(Temporary& temporary);

// Puts the closed temporary at its target, replacing a file there or,
// when replace is false, only where none has that name (EEXIST
// otherwise): a named one is renamed, an unnamed one linked (where it
// replaces a file, under a temporary name, linked and recorded under the
// registry's lock, that is renamed onto it at once). On success the
// temporary is forgotten. Returns 0 or the error number; the temporary is
// left as it was on failure.
int placeTemporary(Temporary& temporary, bool replace);

// Removes the temporary and forgets it; nothing when there is none.
void removeTemporary(Temporary& temporary);

// The system's text for the error number, the one strerror gives; safe on
// any thread (strerror's buffer is shared by the whole process).
std::string errorText(int error);

// The signal registry: the one process-wide record the program keeps, the
// names of the temporaries that exist at the moment, so that a signal that
// ends the program can remove them. Each conversion records its own and
// forgets it again, on any thread, under the registry's one lock, which
// covers making and recording a named temporary, and placing or removing
// it and forgetting it.
//
// POSIX: blocks each signal whose default action ends the program
// (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
// SIGXFSZ) that is at its default and unblocked now, in the calling thread
// and so in every thread made after, and starts the one thread that takes
// them: it takes the registry's lock for good, removes the recorded
// temporaries and ends the program by the signal's default action. To be
// called once, before any other thread is made. Windows: the console's
// Ctrl+C and close events do the same. The command lines call it; the
// library installs no handler and starts no thread.
void removeTemporariesOnSignals();

// After a failed write: where the write raised SIGPIPE or SIGXFSZ (blocked,
// it only made the write fail) and the signal thread takes that signal,
// sends it to the process and waits on this thread until the signal
// thread has ended the program, as the signal at its default would have;
// otherwise returns at once.
void passOnWriteSignal();

}  // namespace platform
