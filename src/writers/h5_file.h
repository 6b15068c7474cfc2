// SPDX-License-Identifier: Apache-2.0
// The pieces of an HDF5 file that the writers of one record and of a merged
// record (h5_writer.cpp) share, over the HDF5 library and its high-level
// library (the dimension scales): the file made at a name, its datasets of
// samples filled a chunk at a time, the attributes of numbers and of
// strings, and the failures of HDF5's calls as a Status.
//
// The library keeps its own state: a failed call leaves an error stack on
// the thread that made it, and the library prints it unless told not to.
// Each writer turns that printing off on its own thread as it starts
// (quietErrors), and a failure's reason is taken from the stack: the error
// number of the system call that failed where one did (a full disk gives
// the write failure of every kind), otherwise the library's innermost
// message.
//
// Same input, same bytes: no dataset and no group records its times, so
// that the file holds nothing of when it was written. Every string is of
// fixed length, padded with NUL bytes (GNU Octave's load reads no other),
// of UTF-8; a dataset of strings says so to xarray (_Encoding).
//
// The library serialises its calls (a thread-safe build has one lock for
// all), so writers on several threads take turns in it.
#pragma once

#include <hdf5.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "header/waveform_header.h"

namespace h5 {

// Keeps what made a call of the library fail, right after it failed (the
// next call clears the error stack): the first failure on this thread since
// quietErrors, which lastFailure gives. Returns result.
void noteFailure();
template <typename Result>
Result checked(Result result)
{
    if (result < 0)
        noteFailure();
    return result;
}

// An identifier of the library, closed by its own close call when it goes.
class Handle {
public:
    Handle() = default;
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = H5I_INVALID_HID; }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = other.id_;
            close_ = other.close_;
            other.id_ = H5I_INVALID_HID;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }

    // Closes it; false when the close failed (nothing to close is a success).
    bool close()
    {
        if (id_ < 0)
            return true;
        hid_t id = id_;
        id_ = H5I_INVALID_HID;
        return checked(close_(id)) >= 0;
    }
    void reset() { close(); }

private:
    hid_t id_ = H5I_INVALID_HID;
    herr_t (*close_)(hid_t) = nullptr;
};

// Forgets the errors the library keeps on this thread (the next call of it
// would): for the end of a writer, whose last calls may have failed.
void clearErrors();

// Turns the library's printing of its errors off on the calling thread and
// forgets a failure kept on it. The first call in the process also keeps
// the library from closing its files as the process exits: a file whose
// close failed (a full disk) stays in its tables, and closing it again
// would touch what was freed.
void quietErrors();

// What made the first call of the library that failed on this thread since
// quietErrors fail: the error number of a failed system call where the
// error stack held one, otherwise 0 and the library's innermost message
// ("HDF5: ..."). The kept failure is forgotten.
struct Failure {
    int error = 0;
    std::string message;
};
Failure lastFailure();

// The failure of the file name for what lastFailure gives: a write failure
// (writeFailure) for a failed system call, otherwise one of EIO whose reason
// is the library's message.
Status failure(const std::string& name);

// Why an output cannot be an HDF5 file when the name of the file it is
// written to is empty (standard output, a device, a pipe).
constexpr const char* unnamedReason = "an HDF5 file is written only to a named regular file";

// The file created (replacing what is there) at path: no times recorded,
// file locking as the library's default but ignored where the file system
// has none.
Handle createFile(const std::string& path);

// What compresses a dataset's chunks.
enum class Compression { none, shuffleDeflate };

// A dataset named name in the file of rows x columns values (columns 0 for
// a one-dimensional one) of the file type, chunked in chunkRows rows (of
// every column; all rows where there are fewer), compressed as asked. No
// chunks where it has no rows.
Handle createSampleDataset(hid_t file, const char* name, hid_t fileType, std::uint64_t rows, std::uint64_t columns,
                           std::uint64_t chunkRows, Compression compression);

// Writes a whole chunk of set, the one whose first row is row, as its
// bytes stand in the file (filtered where the dataset is), size of them.
bool writeChunk(hid_t set, std::uint64_t row, const unsigned char* bytes, std::size_t size);

// The chunk of count 16-bit values as a dataset compressed with
// Compression::shuffleDeflate stores it: the little-endian values'
// low bytes, then their high bytes, deflated into packed (a zlib
// stream, made with run-length matching, the fastest search whose stream
// every inflater reads). shuffled is room for the middle step. False when
// zlib failed.
bool packCodes(const std::int16_t* values, std::size_t count, std::vector<unsigned char>& shuffled,
               std::vector<unsigned char>& packed);

// A one-dimensional dataset of fixed-length strings, the texts, named name
// in the file, with _Encoding "utf-8": its type says ASCII, which GNU
// Octave's load reads (it reads no dataset of UTF-8 strings).
Handle createTextDataset(hid_t file, const char* name, const std::vector<std::string>& texts);

// Attributes of the object: a number, a list of numbers (one value a
// record), a string, and a list of strings, of the memory and file types.
bool putNumber(hid_t object, const char* name, hid_t fileType, hid_t memoryType, const void* value);
bool putNumbers(hid_t object, const char* name, hid_t fileType, hid_t memoryType, std::size_t count,
                const void* values);
bool putText(hid_t object, const char* name, const std::string& text);
bool putTexts(hid_t object, const char* name, const std::vector<std::string>& texts);

// The attributes of the header records, one a field by its JSON name, of
// every field that each record's form shows: reals float64, words int16,
// counts uint32, the fields that hold a code the code's name. With one
// record each is a single value; with more, a list of one value a record.
struct HeaderOfRecord {
    const WaveformHeader* header;
    bool extended;
};
bool putHeaderFields(hid_t object, const std::vector<HeaderOfRecord>& records);

// Makes the group of that path in the file (its groups, "day1/run1.wfm",
// each made where missing, no times recorded) into group: made; taken
// where the path is there already; failed on a failure of the library.
enum class GroupMade { made, taken, failed };
GroupMade createGroup(hid_t file, const std::string& path, Handle& group);

// Removes the link of that path from the file (its space stays taken).
void removeLink(hid_t file, const std::string& path);

// Makes set the dimension scale named name.
bool makeScale(hid_t set, const char* name);
// Attaches the scale to dimension index of set.
bool attachScale(hid_t set, hid_t scale, unsigned index);

}  // namespace h5
