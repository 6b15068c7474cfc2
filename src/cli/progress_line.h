// SPDX-License-Identifier: Apache-2.0
// The progress line of `veltrane convert` on a terminal: the files done of
// all, the file whose turn it is with its share read, and the rate of the
// batch's reading over the last few seconds,
//
//     [12/500] t/3/f12.wfm  42%  34.5 MB/s
//
// The line's text is made from counts, sizes and times that are given
// (progressText, RateWindow), so that what it says does not depend on the
// clock; ProgressLine reads the clock and the job pool's counts, and draws
// and erases the line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/job_pool.h"

// What the line says at one drawing.
struct ProgressFacts {
    std::size_t done = 0;        // the files done...
    std::size_t total = 0;       // ...of these
    std::string name;            // the file whose turn it is, as given
    std::uint64_t fileBytes = 0; // of it read so far...
    std::uint64_t fileSize = 0;  // ...of its size; 0 while it is not known
    double rate = 0;             // bytes read a second, of every file
};

// "[DONE/TOTAL] NAME  P%  R MB/s": the name shown as messages show it, the
// share read in whole percent (rounded down, at most 100; left out while
// the size is not known), the rate in millions of bytes a second with one
// decimal; cut to width columns, a UTF-8 character counting as one.
std::string progressText(const ProgressFacts& facts, std::size_t width);

// The rate at which a count grows, over the last few seconds: the counts
// are given with their times, in order, and the rate is taken from the
// latest count given at or before the window's start (from the oldest
// where there is none) to the newest.
class RateWindow {
public:
    static constexpr double seconds = 4;  // the window
    static constexpr std::size_t kept = 64;  // the counts kept at most; with more, the oldest go first

    // The count at time (seconds from any fixed start, never before the
    // last time given): the count's growth a second over the window; 0
    // where no time has passed since the oldest count kept.
    double add(double time, std::uint64_t count);

private:
    struct Point {
        double time;
        std::uint64_t count;
    };
    const Point& at(std::size_t k) const { return points_[(first_ + k) % kept]; }
    void dropOldest();

    Point points_[kept] = {};
    std::size_t first_ = 0;
    std::size_t size_ = 0;
};

// The line on standard error, where it is a terminal (POSIX systems): drawn
// once the run has lasted half a second, redrawn at most four times a
// second, and erased before each message and at the end. The rate counts
// from the line's making: make it when the batch starts. For the tests,
// VELTRANE_PROGRESS=DELAY,EVERY (milliseconds, read here on the main
// thread) sets the two times.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(std::size_t total);

    bool enabled() const { return enabled_; }

    // Erases the line, when it is shown.
    void erase();

    // Redraws the line when it is due: turn files done of all, job turn of
    // pool (named name) the one whose share is shown, and the rate of every
    // input of pool read.
    void update(std::size_t turn, const std::string& name, JobPool& pool);

    // How long until the line is due to be drawn again.
    Clock::duration untilDue() const;

private:
    void setTimes(const char* text);

    std::size_t total_;
    Clock::time_point start_;
    Clock::time_point drawn_;
    Clock::duration delay_ = std::chrono::milliseconds(500);
    Clock::duration every_ = std::chrono::milliseconds(250);
    bool enabled_ = false;
    bool shown_ = false;
    std::size_t width_ = 79;
    RateWindow rate_;
};
