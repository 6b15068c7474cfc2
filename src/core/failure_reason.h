// SPDX-License-Identifier: Apache-2.0
// Why a file failed, in words a user can act on. The place that finds a
// failure (a reader at a short read, the preamble parser at a keyword, the
// output's creation) notes the reason in the conversion's FailureReason;
// the failure's Status carries it, and with --verbose the command line
// prints it as "veltrane: NAME: REASON" on standard error just before the
// failure's usual message. NAME is the file whose operation failed: the
// input, or the output when creating or writing it failed. The first reason
// noted for a file is the one kept: it comes from the deepest point, where
// the most is known.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdarg>
#include <string>
#include <utility>

class FailureReason {
public:
    explicit FailureReason(std::string input = {}) : input_(std::move(input)) {}

    // Notes a reason for the file name.
    [[gnu::format(printf, 3, 4)]] void note(const std::string& name, const char* format, ...);

    // Notes a reason for the input being converted.
    [[gnu::format(printf, 2, 3)]] void noteInput(const char* format, ...);

    // Notes that the input has no byte at all: it ended early.
    void noteEmptyInput();

    // Notes, in the formatted words, that the input ended before the
    // reader had what it needed ("the file ends inside the header").
    [[gnu::format(printf, 2, 3)]] void noteInputEndsEarly(const char* format, ...);

    // Notes the system's text for the error number as the reason for name.
    void noteError(const std::string& name, int error);

    // Notes why a read from the input stopped early: the system's text for
    // a read error, otherwise the formatted words.
    [[gnu::format(printf, 3, 4)]] void noteInputEnd(std::FILE* in, const char* format, ...);

    // The same where, without a read error, the input ended early ("the
    // file ends ..."): the words are noted as noteInputEndsEarly notes them.
    [[gnu::format(printf, 3, 4)]] void noteReadEndsEarly(std::FILE* in, const char* format, ...);

    bool noted() const { return noted_; }
    // Whether the reason kept says that the input ended early.
    bool endedEarly() const { return endedEarly_; }
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }
    const std::string& input() const { return input_; }

    // Forgets the reason (it has been shown).
    void clear();

private:
    void noteFormatted(const std::string& name, const char* format, std::va_list args, bool endedEarly = false);
    void noteReadEnd(std::FILE* in, bool endedEarly, const char* format, std::va_list args);

    std::string input_;
    std::string name_;
    std::string text_;
    bool noted_ = false;
    bool endedEarly_ = false;
};

// The bytes as text between double quotes, every byte that is not a
// printable ASCII character escaped (\n, \r, \t, \\, \", \xHH).
std::string quotedBytes(const unsigned char* bytes, std::size_t count);
