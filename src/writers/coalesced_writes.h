// SPDX-License-Identifier: Apache-2.0
// Output handed to a stream in pieces, each written as fwrite writes it and
// followed by a check of the stream's error indicator, but with far fewer
// system writes.
//
// A fully buffered stream keeps the last bytes given to it in its buffer:
// a piece fills the buffer, the buffer is written, then as many whole
// buffers of the rest as there are are written directly, and the remainder
// stays in the buffer. Each system write costs far more than its bytes here
// (the file's times and the journal are touched for each), and a piece that
// does not start at a buffer boundary takes two. This writer follows the
// same rule on the lengths alone: it knows, after every piece, how many
// bytes the stream would have handed to the system by then, and writes
// exactly those, gathered into writes of about a megabyte. When the pieces
// end it hands the bytes the stream would still hold back to the stream's
// buffer.
//
// Nothing is written that the stream would not have written by the same
// piece, and the file receives the same bytes in the same order, so a write
// that fails (a full disk, a file-size limit) fails at the same byte with
// the same error, and the bytes before it are the same. What is later is
// only the moment the failure is seen: at a gathered write instead of at
// the piece, between which the program does nothing that shows. The caller
// must therefore call finish before anything else that shows.
//
// This needs the stream's buffer size and the number of bytes it holds,
// which the GNU C library tells; elsewhere every piece goes to fwrite.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

class CoalescedWrites {
public:
    explicit CoalescedWrites(std::FILE* out);

    // One piece: what fwrite(bytes, 1, n, out) followed by the error check
    // does. Returns 0, or the error number of a failed write.
    int write(const char* bytes, std::size_t n);

    // Writes what the stream would have written by now and hands the rest
    // back to its buffer. Returns 0, or the error number of a failed write.
    int finish();

private:
    // Starts following the stream after a piece written through it.
    void follow(const char* bytes, std::size_t n);
    // Writes the bytes the stream would have written by now.
    int writeHandedOver();
    // Writes firstBytes at first, then secondBytes at second, as one.
    int writeTogether(const char* first, std::size_t firstBytes, const char* second, std::size_t secondBytes);

    std::FILE* out_;
    bool following_ = false;
    std::size_t bufferSize_ = 0;  // the stream's buffer
    std::size_t held_ = 0;        // the bytes the stream would hold
    std::size_t handedOver_ = 0;  // of the bytes kept, those it would have written
    std::vector<char> kept_;      // bytes given and not yet written
};
