// SPDX-License-Identifier: Apache-2.0
// The gathered writes against a stream that takes every piece through
// fwrite: the same bytes in the file, never a byte in it before the plain
// stream would have put it there, as many as the plain stream by the end,
// and a file-size limit failing the same way. Each case writes the same
// pieces to two files in a temporary directory, one through each. POSIX
// only (file sizes through fstat, pipes, the file-size limit).
#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "core/streams.h"
#include "support/harness.h"
#include "support/streams.h"
#include "writers/coalesced_writes.h"
#include "writers/sample_writer.h"

namespace {

// The pieces, each of its own bytes, so that a piece out of place or cut
// short shows.
std::vector<std::string> piecesOf(const std::vector<std::size_t>& lengths)
{
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string piece(lengths[i], '\0');
        for (std::size_t j = 0; j < piece.size(); ++j)
            piece[j] = static_cast<char>((i * 131 + j * 7 + j / 251) & 0xff);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces)
{
    std::string all;
    for (const std::string& piece : pieces)
        all += piece;
    return all;
}

// The bytes the system has of the file behind a stream, whatever the
// stream still holds.
long long sizeOnDisk(std::FILE* f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A buffer larger than the pieces written from where they lie holds such
// a piece whole.
enum class Buffering { asOpened, full1000, full65536, full1MiB, line, none };

const char* nameOf(Buffering b)
{
    switch (b) {
    case Buffering::asOpened: return "as opened";
    case Buffering::full1000: return "full, 1000 bytes";
    case Buffering::full65536: return "full, 65536 bytes";
    case Buffering::full1MiB: return "full, 1 MiB";
    case Buffering::line: return "line";
    case Buffering::none: return "none";
    }
    return "?";
}

// Opens a new file with the buffering; the buffer lives as long as the
// returned owner.
struct Output {
    FilePtr stream;
    std::vector<char> buffer;
};

Output openOutput(const std::string& path, Buffering b)
{
    Output out{openFile(path, "wb"), {}};
    if (!out.stream)
        return out;
    switch (b) {
    case Buffering::asOpened: break;
    case Buffering::full1000: out.buffer.resize(1000); break;
    case Buffering::full65536: out.buffer.resize(65536); break;
    case Buffering::full1MiB: out.buffer.resize(std::size_t{1} << 20); break;
    case Buffering::line: std::setvbuf(out.stream.get(), nullptr, _IOLBF, 4096); break;
    case Buffering::none: std::setvbuf(out.stream.get(), nullptr, _IONBF, 0); break;
    }
    if (!out.buffer.empty())
        std::setvbuf(out.stream.get(), out.buffer.data(), _IOFBF, out.buffer.size());
    return out;
}

bool follows(Buffering b)
{
#if defined(__GLIBC__) && !defined(VELTRANE_PLAIN_WRITES)
    return b != Buffering::line && b != Buffering::none;
#else
    (void)b;
    return false;
#endif
}

struct Sequence {
    const char* name;
    std::vector<std::size_t> lengths;
    // A followed stream's file is behind the plain one after some piece,
    // whatever the size of a buffer smaller than a gathered write (for the
    // other sequences, that depends on it).
    bool lagsOnSmallBuffers;
};

const std::vector<Sequence>& sequences()
{
    static const std::vector<Sequence> table = {
        {"small pieces, more than a gathered write", std::vector<std::size_t>(1200, 3001), true},
        {"large pieces from where they lie", {5000, 300000, 300000, 17, 1u << 20, 262144, 3}, false},
        {"empty pieces and pieces about a buffer", {0, 4096, 0, 4095, 1, 262143, 262145, 0, 100, 8192, 999}, false},
        {"a large first piece, then small ones", {(2u << 20) + 5, 10, 10}, false},
        {"whole buffers", {4096, 8192, 4096 * 64, 4096}, false},
        {"one piece", {70000}, false},
        {"nothing", {}, false},
    };
    return table;
}

TEST(CoalescedWrites, SameBytesNeverAheadOfTheStreamAndLevelAtTheEnd)
{
    const Buffering bufferings[] = {Buffering::asOpened, Buffering::full1000, Buffering::full65536, Buffering::full1MiB,
                                    Buffering::line, Buffering::none};
    for (const Sequence& sequence : sequences()) {
        std::vector<std::string> pieces = piecesOf(sequence.lengths);
        for (Buffering buffering : bufferings) {
            SCOPED_TRACE(std::string(sequence.name) + ", buffering " + nameOf(buffering));
            TempDir dir;
            Output plain = openOutput(dir.file("plain"), buffering);
            Output gathered = openOutput(dir.file("gathered"), buffering);
            ASSERT_TRUE(plain.stream && gathered.stream);
            bool lagged = false;
            {
                CoalescedWrites writes(gathered.stream.get());
                for (std::size_t i = 0; i < pieces.size(); ++i) {
                    ASSERT_TRUE(writeBlock(plain.stream.get(), pieces[i].data(), pieces[i].size()));
                    ASSERT_EQ(0, writes.write(pieces[i].data(), pieces[i].size()));
                    long long have = sizeOnDisk(gathered.stream.get());
                    long long want = sizeOnDisk(plain.stream.get());
                    ASSERT_LE(have, want) << "after piece " << i;
                    if (!follows(buffering)) {
                        ASSERT_EQ(have, want) << "after piece " << i;
                    }
                    lagged = lagged || have < want;
                }
                ASSERT_EQ(0, writes.finish());
            }
            if (sequence.lagsOnSmallBuffers && buffering != Buffering::full1MiB) {
                EXPECT_EQ(lagged, follows(buffering));
            }
            EXPECT_EQ(sizeOnDisk(gathered.stream.get()), sizeOnDisk(plain.stream.get())) << "after finish";
            EXPECT_FALSE(std::ferror(gathered.stream.get()));
            // What the stream holds after finish is the plain stream's: one
            // more piece through it lands where the plain one lands.
            ASSERT_TRUE(writeBlock(plain.stream.get(), "tail", 4));
            ASSERT_TRUE(writeBlock(gathered.stream.get(), "tail", 4));
            EXPECT_EQ(sizeOnDisk(gathered.stream.get()), sizeOnDisk(plain.stream.get())) << "after a piece more";
            EXPECT_TRUE(closeChecked(plain.stream, "plain").ok());
            EXPECT_TRUE(closeChecked(gathered.stream, "gathered").ok());
            std::string expected = joined(pieces) + "tail";
            EXPECT_EQ(readFileText(dir.file("plain")), expected);
            EXPECT_TRUE(readFileText(dir.file("gathered")) == expected) << "the gathered file differs";
        }
    }
}

// A pipe is not followed: its reader has each byte when the plain stream
// would have sent it.
TEST(CoalescedWrites, PipeGetsEveryByteAsThePlainStreamSendsIt)
{
    std::vector<std::string> pieces = piecesOf({100, 5000, 3000, 9000, 1, 4096, 700});  // within a pipe's capacity
    int plainEnds[2];
    int gatheredEnds[2];
    ASSERT_EQ(pipe(plainEnds), 0);
    ASSERT_EQ(pipe(gatheredEnds), 0);
    FilePtr plain(fdopen(plainEnds[1], "wb"));
    FilePtr gathered(fdopen(gatheredEnds[1], "wb"));
    ASSERT_TRUE(plain && gathered);
    auto pending = [](int fd) {
        int n = -1;
        return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
    };
    CoalescedWrites writes(gathered.get());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_TRUE(writeBlock(plain.get(), pieces[i].data(), pieces[i].size()));
        ASSERT_EQ(0, writes.write(pieces[i].data(), pieces[i].size()));
        ASSERT_EQ(pending(gatheredEnds[0]), pending(plainEnds[0])) << "after piece " << i;
    }
    ASSERT_EQ(0, writes.finish());
    ASSERT_EQ(std::fflush(gathered.get()), 0);
    std::string got(joined(pieces).size(), '\0');
    ASSERT_EQ(read(gatheredEnds[0], &got[0], got.size()), static_cast<ssize_t>(got.size()));
    EXPECT_TRUE(got == joined(pieces));
    plain.reset();
    gathered.reset();
    close(plainEnds[0]);
    close(gatheredEnds[0]);
}

// The pieces through one writer under a file-size limit: whether a write
// failed by the last piece (finish included), its error number, and the
// file's bytes after closing.
struct LimitedRun {
    bool endedBeforeClose = false;
    int error = 0;
    std::string bytes;
};

template <typename Write, typename Finish>
LimitedRun runLimited(const std::string& path, const std::vector<std::string>& pieces, rlim_t limit, Write write,
                      Finish finish)
{
    LimitedRun run;
    Output out = openOutput(path, Buffering::full1000);
    if (!out.stream)
        return run;
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limited = before;
    limited.rlim_cur = limit;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    int error = 0;
    for (const std::string& piece : pieces)
        if ((error = write(out.stream.get(), piece)) != 0)
            break;
    if (error == 0)
        error = finish();
    run.endedBeforeClose = error != 0;
    run.error = error;
    out.stream.reset();  // what is left in the buffer goes, as far as the limit lets it
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    run.bytes = readFileText(path);
    return run;
}

TEST(CoalescedWrites, FileSizeLimitStopsAtTheSameByteWithTheSameMessage)
{
    // With a 1000-byte buffer the stream writes 562,000 bytes of these by
    // the last piece and holds the last 437 (144 of the large piece, the
    // 293 after it) until it is closed.
    std::vector<std::size_t> lengths(100, 3000);
    lengths.push_back(262144);
    lengths.push_back(293);
    std::vector<std::string> pieces = piecesOf(lengths);
    struct Case {
        rlim_t limit;
        bool plainEndsBeforeClose;
    } cases[] = {
        {700, true},        // within the first piece
        {150001, true},     // among the small pieces
        {299999, true},     // just before the large piece
        {400000, true},     // within the large piece
        {561999, true},     // one byte short of what is written by the last piece
        {562000, false},    // exactly that: the held bytes fail at the close
        {562200, false},    // among the held bytes
        {562437, false},    // exactly the whole file
        {1u << 30, false},  // far past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        TempDir dir;
        LimitedRun plain = runLimited(
            dir.file("out"), pieces, c.limit,
            [](std::FILE* f, const std::string& piece) { return writeBlock(f, piece.data(), piece.size()) ? 0 : errno; },
            [] { return 0; });
        std::FILE* current = nullptr;
        std::unique_ptr<CoalescedWrites> writes;
        LimitedRun gathered = runLimited(
            dir.file("out"), pieces, c.limit,
            [&](std::FILE* f, const std::string& piece) {
                if (current != f) {
                    current = f;
                    writes = std::make_unique<CoalescedWrites>(f);
                }
                return writes->write(piece.data(), piece.size());
            },
            [&] { return writes ? writes->finish() : 0; });
        writes.reset();
        EXPECT_EQ(plain.endedBeforeClose, c.plainEndsBeforeClose);
        EXPECT_EQ(gathered.endedBeforeClose, plain.endedBeforeClose);
        EXPECT_EQ(gathered.error, plain.error);
        if (plain.endedBeforeClose) {
            EXPECT_EQ(EFBIG, plain.error);
        }
        EXPECT_EQ(plain.bytes.size(), std::min<std::size_t>(c.limit, joined(pieces).size()));
        EXPECT_TRUE(gathered.bytes == plain.bytes) << gathered.bytes.size() << " bytes against " << plain.bytes.size();
    }
}

}  // namespace
#endif  // _WIN32
