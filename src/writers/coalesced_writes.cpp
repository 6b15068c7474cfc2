// SPDX-License-Identifier: Apache-2.0
// Following a stream's buffering with the GNU C library's <stdio_ext.h>.
// Built with VELTRANE_PLAIN_WRITES defined, every piece goes to fwrite as
// on other C libraries: the build that bench/gathered_writes.sh measures
// this against.
#include "writers/coalesced_writes.h"

#include <cerrno>

#include "core/streams.h"
#include "writers/sample_writer.h"

#if defined(__GLIBC__)
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

// The bytes gathered into one system write, and the pieces large enough to
// be written from where they lie.
constexpr std::size_t gatheredBytes = std::size_t{1} << 20;
constexpr std::size_t directBytes = std::size_t{1} << 18;

}  // namespace

CoalescedWrites::CoalescedWrites(std::FILE* out) : out_(out) {}

int CoalescedWrites::write(const char* bytes, std::size_t n)
{
    if (!following_) {
        if (!writeBlock(out_, bytes, n))
            return failureStatus();
        follow(bytes, n);
        return 0;
    }
    // The piece as the stream takes it: into the space its buffer has
    // left; if more follows, the full buffer is written, then the whole
    // buffers of the rest, and the remainder is held.
    std::size_t space = bufferSize_ - held_;
    if (n <= space) {
        held_ += n;
    } else {
        std::size_t rest = n - space;
        std::size_t direct = rest - rest % bufferSize_;
        handedOver_ += held_ + space + direct;
        held_ = rest - direct;
    }
    if (n >= directBytes && handedOver_ >= kept_.size()) {
        // A large piece that the stream would have written up to its last
        // held bytes: written from where it lies, after what is kept, in
        // one system write.
        std::size_t fromPiece = handedOver_ - kept_.size();
        if (int failed = writeTogether(kept_.data(), kept_.size(), bytes, fromPiece))
            return failed;
        kept_.assign(bytes + fromPiece, bytes + n);
        handedOver_ = 0;
        return 0;
    }
    kept_.insert(kept_.end(), bytes, bytes + n);
    if (handedOver_ >= gatheredBytes)
        return writeHandedOver();
    return 0;
}

void CoalescedWrites::follow(const char* bytes, std::size_t n)
{
#if defined(__GLIBC__) && !defined(VELTRANE_PLAIN_WRITES)
    // Only a fully buffered stream on a regular file whose last piece
    // holds every byte still in its buffer; otherwise the pieces keep
    // going to fwrite.
    struct stat st;
    std::size_t size = __fbufsize(out_);
    std::size_t held = __fpending(out_);
    if (size < 128 || __flbf(out_) != 0 || held > n || std::ferror(out_) || fstat(fileno(out_), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return;
    kept_.reserve(2 * gatheredBytes);
    kept_.assign(bytes + (n - held), bytes + n);
    __fpurge(out_);
    bufferSize_ = size;
    held_ = held;
    handedOver_ = 0;
    following_ = true;
#else
    (void)bytes;
    (void)n;
#endif
}

int CoalescedWrites::writeTogether(const char* first, std::size_t firstBytes, const char* second,
                                    std::size_t secondBytes)
{
#if defined(__GLIBC__)
    // As the stream writes: until all is written or a write fails, with no
    // second try after an interruption.
    iovec parts[2] = {{const_cast<char*>(first), firstBytes}, {const_cast<char*>(second), secondBytes}};
    iovec* part = parts;
    int count = 2;
    for (;;) {
        while (count > 0 && part->iov_len == 0) {
            ++part;
            --count;
        }
        if (count == 0)
            return 0;
        ssize_t written = ::writev(fileno(out_), part, count);
        if (written < 0) {
            int error = failureStatus();  // errno tells why
            following_ = false;
            kept_.clear();
            return error;
        }
        auto done = static_cast<std::size_t>(written);
        while (count > 0 && done >= part->iov_len) {
            done -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
#else
    (void)first;
    (void)firstBytes;
    (void)second;
    (void)secondBytes;
    return 0;
#endif
}

int CoalescedWrites::writeHandedOver()
{
    if (int failed = writeTogether(kept_.data(), handedOver_, nullptr, 0))
        return failed;
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(handedOver_));
    handedOver_ = 0;
    return 0;
}

int CoalescedWrites::finish()
{
    if (!following_)
        return 0;
    if (int failed = writeHandedOver())
        return failed;
    // The stream's buffer is empty: what it would hold goes back into it
    // without a write.
    following_ = false;
    std::fwrite(kept_.data(), 1, held_, out_);
    kept_.clear();
    return 0;
}
