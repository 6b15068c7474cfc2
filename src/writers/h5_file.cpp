// SPDX-License-Identifier: Apache-2.0
// The shared pieces of the HDF5 files: files, datasets, attributes, scales
// and the failures of the library's calls.
#include "writers/h5_file.h"

#include <H5DSpublic.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/output_file.h"
#include "header/code_tables.h"
#include "header/header_fields.h"

namespace h5 {

namespace {

// The deflate level of the compressed datasets, as their filter says it;
// the codes' chunks are deflated here (packCodes), at this level with
// run-length matching.
constexpr unsigned deflateLevel = 1;

// What the walk of the error stack finds: the error number of a failed
// system call (the library writes it into its message as "errno = N"), and
// the innermost message.
struct StackFindings {
    int error = 0;
    std::string innermost;
};

// Called by H5Ewalk2 once for each entry of the stack. The walk goes upward, so entry 0 is the
// innermost call, the one nearest the cause; returning 0 keeps the walk going to the outer
// entries.
herr_t lookAtError(unsigned n, const H5E_error2_t* entry, void* data)
{
    StackFindings& found = *static_cast<StackFindings*>(data);
    const char* description = entry->desc != nullptr ? entry->desc : "";
    if (n == 0) {
        found.innermost = description;
        // An entry without a description still has its minor error number, whose standard text
        // stands in for it.
        if (found.innermost.empty()) {
            char minor[256] = "";
            if (H5Eget_msg(entry->min_num, nullptr, minor, sizeof minor) > 0)
                found.innermost = minor;
        }
    }
    // The first number met wins, the one nearest the failed call. The text searched for is 8
    // characters long, so for "errno = 28, ..." atoi starts at "28" and stops at the comma.
    if (found.error == 0) {
        if (const char* at = std::strstr(description, "errno = "))
            found.error = std::atoi(at + 8);
    }
    return 0;
}

// The failure kept on this thread.
thread_local bool failureKept = false;
// Means something only while failureKept is true; clearing that flag leaves the old value here.
thread_local Failure keptFailure;

// Must run before another call of the library clears the stack. The message is filled only when no
// error number was found, so callers test error first. An empty stack gives "HDF5: the library
// failed".
Failure failureOnStack()
{
    StackFindings found;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, lookAtError, &found);
    Failure f;
    f.error = found.error;
    if (f.error == 0)
        f.message = "HDF5: " + (found.innermost.empty() ? std::string("the library failed") : found.innermost);
    return f;
}

Handle propertyList(hid_t cls)
{
    return Handle(H5Pcreate(cls), H5Pclose);
}

// The type of a fixed-length string of size bytes (at least 1), NUL-padded,
// of the character set.
Handle textType(std::size_t size, H5T_cset_t characters = H5T_CSET_UTF8)
{
    // A copy, because the library's predefined string type cannot be changed. A size of 0 would be
    // refused, hence the least of 1.
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!type.valid() || H5Tset_size(type.get(), std::max<std::size_t>(size, 1)) < 0 ||
        H5Tset_strpad(type.get(), H5T_STR_NULLPAD) < 0 || H5Tset_cset(type.get(), characters) < 0)
        return Handle();
    return type;
}

// The texts, each NUL-padded to the longest (at least least bytes), one
// after the other; size is set to that length. A list of strings is given
// at least 2 bytes a string: h5netcdf takes a list of 1-byte ones for
// netCDF's characters and gives bytes.
std::vector<char> paddedTexts(const std::vector<std::string>& texts, std::size_t& size, std::size_t least)
{
    // For "V" and "Ch10" with least 2 the size becomes 4 and the bytes are V, three NULs, then
    // Ch10: 8 in all. The longest text has no NUL after it, so readers must go by the size.
    size = least;
    for (const std::string& t : texts)
        size = std::max(size, t.size());
    std::vector<char> bytes(size * texts.size(), '\0');
    for (std::size_t i = 0; i < texts.size(); ++i)
        std::memcpy(bytes.data() + i * size, texts[i].data(), texts[i].size());
    return bytes;
}

bool putAttribute(hid_t object, const char* name, hid_t fileType, hid_t memoryType, hid_t space,
                  const void* values)
{
    // Closed by hand at the end, since the destructor would drop a failure of the close.
    Handle attribute(checked(H5Acreate2(object, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT)), H5Aclose);
    if (!attribute.valid() || checked(H5Awrite(attribute.get(), memoryType, values)) < 0)
        return false;
    return attribute.close();
}

bool putTextList(hid_t object, const char* name, const std::vector<std::string>& texts, bool scalar)
{
    // paddedTexts sets size, so it must run before textType. With scalar set, only the first text
    // is written. One type serves memory and file, so the bytes go in unconverted.
    std::size_t size = 1;
    std::vector<char> bytes = paddedTexts(texts, size, scalar ? 1 : 2);
    Handle type = textType(size);
    const hsize_t count = texts.size();
    Handle space(scalar ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr), H5Sclose);
    return type.valid() && space.valid() && putAttribute(object, name, type.get(), type.get(), space.get(), bytes.data());
}

}  // namespace

void quietErrors()
{
    // Only before the library's first call does this take; later it fails,
    // changing nothing.
    H5dont_atexit();
    // This stops only the printing; the stack is still filled, and failureOnStack depends on it.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    failureKept = false;
}

void clearErrors()
{
    // The first call of the library may be this one (a writer made and
    // dropped unused): it keeps the library from closing files at the exit.
    H5dont_atexit();
    H5Eclear2(H5E_DEFAULT);
}

void noteFailure()
{
    // Later failures, such as closes after a failed write, are often consequences of the first, so
    // they don't replace it.
    if (failureKept)
        return;
    keptFailure = failureOnStack();
    failureKept = true;
}

Failure lastFailure()
{
    // With nothing kept, the stack as it stands is read, which serves calls not passed through
    // checked. The failure is copied out before the stack is cleared.
    Failure f = failureKept ? keptFailure : failureOnStack();
    failureKept = false;
    H5Eclear2(H5E_DEFAULT);
    return f;
}

Status failure(const std::string& name)
{
    // This uses up the kept failure: a second call for the same trouble would no longer find it.
    Failure f = lastFailure();
    if (f.error != 0)
        return writeFailure(name, f.error);
    return Status::failure(EIO, name, f.message);
}

Handle createFile(const std::string& path)
{
    Handle creation = propertyList(H5P_FILE_CREATE);
    Handle access = propertyList(H5P_FILE_ACCESS);
    if (!creation.valid() || !access.valid() || H5Pset_obj_track_times(creation.get(), 0) < 0 ||
        H5Pset_file_locking(access.get(), 1, 1) < 0)
        return Handle();
    // A failed creation gives a Handle with a negative identifier, so callers test valid(). The
    // property lists may close on return, as the library has taken what it needs from them.
    return Handle(checked(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation.get(), access.get())), H5Fclose);
}

Handle createSampleDataset(hid_t file, const char* name, hid_t fileType, std::uint64_t rows, std::uint64_t columns,
                           std::uint64_t chunkRows, Compression compression)
{
    // With columns 0 the rank is 1 and the second dimension is ignored: 500 rows give the shape
    // (500), or (500, 4) with 4 columns.
    const int rank = columns == 0 ? 1 : 2;
    const hsize_t dims[2] = {rows, columns};
    Handle space(H5Screate_simple(rank, dims, nullptr), H5Sclose);
    Handle creation = propertyList(H5P_DATASET_CREATE);
    Handle access = propertyList(H5P_DATASET_ACCESS);
    // Without fill values, a chunk that is never written has undefined contents, so the caller
    // must write each one.
    if (!space.valid() || !creation.valid() || !access.valid() || H5Pset_obj_track_times(creation.get(), 0) < 0 ||
        H5Pset_fill_time(creation.get(), H5D_FILL_TIME_NEVER) < 0)
        return Handle();
    if (rows > 0) {
        // 300,000 rows in chunks of 131,072 start at rows 0, 131,072 and 262,144, the last holding
        // 37,856 rows of data but still stored at full size. SampleFile computes the same chunk
        // length for its buffers; the two must agree. A chunk dimension of 0 is not allowed, so a
        // dataset without rows skips this.
        const hsize_t chunk[2] = {std::min(rows, chunkRows), columns};
        if (H5Pset_chunk(creation.get(), rank, chunk) < 0)
            return Handle();
        // The order matters: filters run as they are added, and packCodes does the same two steps
        // by hand, shuffle first.
        if (compression == Compression::shuffleDeflate &&
            (H5Pset_shuffle(creation.get()) < 0 || H5Pset_deflate(creation.get(), deflateLevel) < 0))
            return Handle();
        // Whole chunks are written as they come (writeChunk): no cache to
        // hold them.
        if (H5Pset_chunk_cache(access.get(), H5D_CHUNK_CACHE_NSLOTS_DEFAULT, 0, H5D_CHUNK_CACHE_W0_DEFAULT) < 0)
            return Handle();
    }
    return Handle(checked(H5Dcreate2(file, name, fileType, space.get(), H5P_DEFAULT, creation.get(), access.get())),
                  H5Dclose);
}

bool writeChunk(hid_t set, std::uint64_t row, const unsigned char* bytes, std::size_t size)
{
    // The offset counts elements, not chunks, and must fall on a chunk's first row; a
    // one-dimensional dataset ignores the second number. The filter mask 0 before it says that no
    // filter of the dataset was skipped, so compressed data must come already packed.
    const hsize_t offset[2] = {row, 0};
    return checked(H5Dwrite_chunk(set, H5P_DEFAULT, 0, offset, size, bytes)) >= 0;
}

bool packCodes(const std::int16_t* values, std::size_t count, std::vector<unsigned char>& shuffled,
               std::vector<unsigned char>& packed)
{
    shuffled.resize(2 * count);
    unsigned char* low = shuffled.data();
    unsigned char* high = low + count;
    // The values 1 and -2 (0x0001, 0xFFFE) become 01 FE 00 FF. Neighbouring samples often share
    // their high byte, which gives run-length matching long runs. Shifting rather than copying
    // memory keeps the result the same on hosts of either byte order.
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(values[i]);
        low[i] = static_cast<unsigned char>(v & 0xFF);
        high[i] = static_cast<unsigned char>(v >> 8);
    }
    packed.resize(compressBound(static_cast<uLong>(shuffled.size())));
    z_stream z{};
    // Window bits of 15 give a stream with the zlib header and trailer, as the library's deflate
    // filter expects to read.
    if (deflateInit2(&z, static_cast<int>(deflateLevel), Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    z.next_in = shuffled.data();
    z.avail_in = static_cast<uInt>(shuffled.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&z, Z_FINISH);
    // Cut to the bytes produced, as the caller passes this size to writeChunk. The zlib state is
    // freed before the result is judged, so a failure frees it too.
    packed.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

Handle createTextDataset(hid_t file, const char* name, const std::vector<std::string>& texts)
{
    std::size_t size = 1;
    std::vector<char> bytes = paddedTexts(texts, size, 2);
    // Declared ASCII, holding UTF-8: GNU Octave's load reads a dataset of
    // strings only of that set (the library converts none between the
    // two), and _Encoding tells the others how to decode the bytes.
    Handle type = textType(size, H5T_CSET_ASCII);
    const hsize_t count = texts.size();
    Handle space(H5Screate_simple(1, &count, nullptr), H5Sclose);
    Handle creation = propertyList(H5P_DATASET_CREATE);
    if (!type.valid() || !space.valid() || !creation.valid() || H5Pset_obj_track_times(creation.get(), 0) < 0)
        return Handle();
    Handle set(checked(H5Dcreate2(file, name, type.get(), space.get(), H5P_DEFAULT, creation.get(), H5P_DEFAULT)),
               H5Dclose);
    if (!set.valid() || checked(H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data())) < 0 ||
        !putText(set.get(), "_Encoding", "utf-8"))
        return Handle();
    // Returned open, because SampleFile::create still makes it a scale and attaches it.
    return set;
}

bool putNumber(hid_t object, const char* name, hid_t fileType, hid_t memoryType, const void* value)
{
    // The library converts from the memory type to the file type, so a native value is stored in
    // the file's byte order on any host.
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    return space.valid() && putAttribute(object, name, fileType, memoryType, space.get(), value);
}

bool putNumbers(hid_t object, const char* name, hid_t fileType, hid_t memoryType, std::size_t count,
                const void* values)
{
    const hsize_t size = count;
    Handle space(H5Screate_simple(1, &size, nullptr), H5Sclose);
    return space.valid() && putAttribute(object, name, fileType, memoryType, space.get(), values);
}

bool putText(hid_t object, const char* name, const std::string& text)
{
    return putTextList(object, name, {text}, true);
}

bool putTexts(hid_t object, const char* name, const std::vector<std::string>& texts)
{
    return putTextList(object, name, texts, false);
}

bool putHeaderFields(hid_t object, const std::vector<HeaderOfRecord>& records)
{
    const bool one = records.size() == 1;
    for (const HeaderField& f : headerFieldTable) {
        // A field is written only if every record shows it; otherwise a list would have fewer
        // values than records, and value i would no longer belong to record i.
        bool everyRecord = f.type != FieldType::reserved;
        for (const HeaderOfRecord& r : records)
            everyRecord = everyRecord && f.shown(r.extended);
        if (!everyRecord)
            continue;
        bool put = false;
        // Coded words must be tested before plain words, or the branch further down would store
        // their number instead of the name.
        if (f.type == FieldType::word && f.codes) {
            std::vector<std::string> names;
            for (const HeaderOfRecord& r : records)
                names.push_back(symbolName(f.codes, r.header->*f.word));
            put = one ? putText(object, f.name, names[0]) : putTexts(object, f.name, names);
        } else if (f.type == FieldType::real) {
            std::vector<double> values;
            for (const HeaderOfRecord& r : records)
                values.push_back(r.header->*f.real);
            put = one ? putNumber(object, f.name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values.data())
                      : putNumbers(object, f.name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values.size(), values.data());
        } else if (f.type == FieldType::word) {
            std::vector<std::int16_t> values;
            for (const HeaderOfRecord& r : records)
                values.push_back(r.header->*f.word);
            put = one ? putNumber(object, f.name, H5T_STD_I16LE, H5T_NATIVE_INT16, values.data())
                      : putNumbers(object, f.name, H5T_STD_I16LE, H5T_NATIVE_INT16, values.size(), values.data());
        } else {
            // Whatever is not a word or a real is read through f.count, so a new field type needs
            // a branch of its own above.
            std::vector<std::uint32_t> values;
            for (const HeaderOfRecord& r : records)
                values.push_back(r.header->*f.count);
            put = one ? putNumber(object, f.name, H5T_STD_U32LE, H5T_NATIVE_UINT32, values.data())
                      : putNumbers(object, f.name, H5T_STD_U32LE, H5T_NATIVE_UINT32, values.size(), values.data());
        }
        if (!put)
            return false;
    }
    return true;
}

GroupMade createGroup(hid_t file, const std::string& path, Handle& group)
{
    Handle creation = propertyList(H5P_GROUP_CREATE);
    if (!creation.valid() || H5Pset_obj_track_times(creation.get(), 0) < 0)
        return GroupMade::failed;
    std::string made;
    std::size_t from = 0;
    // For "day1/run1.wfm" the passes try "/day1", then "/day1/run1.wfm"; on the second, from
    // becomes 14, past the length 13, which marks the last part.
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        made += "/" + path.substr(from, slash - from);
        from = slash + 1;
        const bool last = from > path.size();
        // H5Lexists fails if an earlier part of the path is missing, so the path is checked and
        // made one part at a time.
        const htri_t there = checked(H5Lexists(file, made.c_str(), H5P_DEFAULT));
        if (there < 0)
            return GroupMade::failed;
        // An existing group on the way is shared, as by two captures under "day1"; only an
        // existing last part counts as taken.
        if (there > 0) {
            if (last)
                return GroupMade::taken;
            continue;
        }
        Handle g(checked(H5Gcreate2(file, made.c_str(), H5P_DEFAULT, creation.get(), H5P_DEFAULT)), H5Gclose);
        if (!g.valid())
            return GroupMade::failed;
        if (last) {
            group = std::move(g);
            return GroupMade::made;
        }
    }
    return GroupMade::failed;
}

void removeLink(hid_t file, const std::string& path)
{
    // The result is not checked, so a failure here is not kept. Parent groups made by createGroup
    // stay.
    H5Ldelete(file, ("/" + path).c_str(), H5P_DEFAULT);
}

bool makeScale(hid_t set, const char* name)
{
    return checked(H5DSset_scale(set, name)) >= 0;
}

bool attachScale(hid_t set, hid_t scale, unsigned index)
{
    // Writes references in both datasets, so both must still be open. Index 0 is the rows (time)
    // and 1 the columns (channel).
    return checked(H5DSattach_scale(set, scale, index)) >= 0;
}

}  // namespace h5
