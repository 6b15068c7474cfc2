// SPDX-License-Identifier: Apache-2.0
// The progress line of `veltrane convert`: its text from given counts and
// times, the window of its rate, and its drawing on a terminal.
#include "cli/progress_line.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "writers/text_escape.h"

namespace {

void printError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    platform::passOnWriteSignal();
}

// The line cut to width columns, counting a UTF-8 character as one.
std::string cut(const std::string& line, std::size_t width)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
            continue;
        if (columns == width)
            return line.substr(0, i);
        ++columns;
    }
    return line;
}

}  // namespace

std::string progressText(const ProgressFacts& facts, std::size_t width)
{
    std::string line =
        "[" + std::to_string(facts.done) + "/" + std::to_string(facts.total) + "] " + shownInMessage(facts.name);
    if (facts.fileSize > 0) {
        // A share short of the whole is never shown as the whole (no input
        // is near the 2^64 / 100 bytes where the product would wrap).
        std::uint64_t percent = facts.fileBytes < facts.fileSize ? facts.fileBytes * 100 / facts.fileSize : 100;
        line += "  " + std::to_string(percent) + "%";
    }
    char rate[48];
    std::snprintf(rate, sizeof rate, "  %.1f MB/s", facts.rate / 1e6);
    return cut(line + rate, width);
}

void RateWindow::dropOldest()
{
    first_ = (first_ + 1) % kept;
    --size_;
}

double RateWindow::add(double time, std::uint64_t count)
{
    if (size_ == kept)
        dropOldest();
    points_[(first_ + size_) % kept] = Point{time, count};
    ++size_;
    // The oldest kept is the latest at or before the window's start.
    while (size_ >= 2 && at(1).time <= time - seconds)
        dropOldest();
    const Point& oldest = at(0);
    if (!(time > oldest.time) || count < oldest.count)
        return 0;
    return static_cast<double>(count - oldest.count) / (time - oldest.time);
}

ProgressLine::ProgressLine(std::size_t total) : total_(total), start_(Clock::now())
{
    rate_.add(0, 0);
#ifndef _WIN32
    enabled_ = isatty(STDERR_FILENO) == 1;
    struct winsize size {};
    if (enabled_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        width_ = size.ws_col - 1u;
    if (const char* times = enabled_ ? std::getenv("VELTRANE_PROGRESS") : nullptr)
        setTimes(times);
#endif
}

void ProgressLine::erase()
{
    if (shown_)
        printError("\r\x1b[K");
    shown_ = false;
}

void ProgressLine::update(std::size_t turn, const std::string& name, JobPool& pool)
{
    if (!enabled_)
        return;
    Clock::time_point now = Clock::now();
    if (now - start_ < delay_)
        return;
    if (shown_ && now - drawn_ < every_)
        return;
    ProgressFacts facts;
    facts.done = turn;
    facts.total = total_;
    facts.name = name;
    JobPool::InputRead read = pool.inputRead(turn);
    facts.fileBytes = read.bytes;
    facts.fileSize = read.size;
    facts.rate = rate_.add(std::chrono::duration<double>(now - start_).count(), pool.bytesRead());
    printError("\r" + progressText(facts, width_) + "\x1b[K");
    shown_ = true;
    drawn_ = now;
}

ProgressLine::Clock::duration ProgressLine::untilDue() const
{
    Clock::duration left = (shown_ ? drawn_ + every_ : start_ + delay_) - Clock::now();
    return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

// Two whole numbers of milliseconds up to a day, DELAY,EVERY (EVERY from
// 1); the times stay as they are unless both are there.
void ProgressLine::setTimes(const char* text)
{
    char* end = nullptr;
    unsigned long delay = std::strtoul(text, &end, 10);
    if (end == text || *end != ',' || text[0] < '0' || text[0] > '9')
        return;
    const char* second = end + 1;
    unsigned long every = std::strtoul(second, &end, 10);
    if (end == second || *end != '\0' || second[0] < '0' || second[0] > '9')
        return;
    constexpr unsigned long day = 86400000;
    if (delay > day || every == 0 || every > day)
        return;
    delay_ = std::chrono::milliseconds(delay);
    every_ = std::chrono::milliseconds(every);
}
