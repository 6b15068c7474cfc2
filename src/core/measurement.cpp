// SPDX-License-Identifier: Apache-2.0
// The figures of a record in two passes over its samples. The first counts
// each code; since a code has one value in volts, the extremes, the sums
// (compensated, so that a long record loses nothing), the mean, the AC sum
// about that mean and the 256 bins of the state levels all follow from the
// counts, whatever the record's length. The second goes through the
// samples in order with a table of each code's place against the reference
// levels (at or below 10 %, at or above 90 %, below or above 50 %) and
// keeps only what the edge being crossed needs: where the last sample of
// the state left stood, the last crossing of 50 % since then, the sample
// before. The times and volts at an edge are taken there, from the
// record's TimeAxis and VoltScale, and interpolated on the straight line
// between two samples.
#include "core/measurement.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/waveform_calls.h"
#include "header/code_tables.h"

namespace {

// Samples read at a time.
constexpr std::size_t blockValues = 64 * 1024;
constexpr std::size_t codeCount = 65536;
constexpr int binCount = 256;

// A sum of doubles with the rounding error of each addition carried
// beside it (Neumaier's variant of Kahan's summation).
class CompensatedSum {
public:
    void add(double x)
    {
        const double t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x))
            carry_ += (sum_ - t) + x;
        else
            carry_ += (x - t) + sum_;
        sum_ = t;
    }
    double value() const { return sum_ + carry_; }

private:
    double sum_ = 0;
    double carry_ = 0;
};

std::optional<double> figure(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int16_t codeValue(std::size_t code)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(code));
}

// Reads the samples from the source's position to the record's end, each
// block handed to take with the index of its first sample; interrupted,
// when given, is asked after each.
template <typename Take>
Status readPass(WaveformSource& source, std::int16_t* values, const std::function<bool()>& interrupted, Take take)
{
    while (source.position() < source.points()) {
        const std::uint32_t first = source.position();
        std::size_t count = 0;
        if (Status s = source.next(values, std::min<std::size_t>(blockValues, source.points() - first), count); !s.ok())
            return s;
        if (count == 0)
            break;
        take(values, count, first);
        if (interrupted && interrupted())
            return Status::failure(EINTR, source.path(), "interrupted");
    }
    return Status::success();
}

// The place of a code's volts against the reference levels.
enum Place : unsigned char {
    atLow = 1,      // at or below the 10 % level
    atHigh = 2,     // at or above the 90 % level
    below50 = 4,    // below the 50 % level
    above50 = 8,    // above the 50 % level
};

// The second pass: the edges between the low and the high state.
class EdgeFinder {
public:
    EdgeFinder(const VoltScale& volts, const TimeAxis& time, double low, double amplitude)
        : volts_(volts), time_(time), places_(codeCount)
    {
        r10_ = low + 0.1 * amplitude;
        r50_ = low + 0.5 * amplitude;
        r90_ = low + 0.9 * amplitude;
        for (std::size_t code = 0; code < codeCount; ++code) {
            const double v = volts_.at(codeValue(code));
            places_[code] = static_cast<unsigned char>((v <= r10_ ? atLow : 0) | (v >= r90_ ? atHigh : 0) |
                                                       (v < r50_ ? below50 : 0) | (v > r50_ ? above50 : 0));
        }
    }

    void take(const std::int16_t* values, std::size_t count, std::uint32_t first)
    {
        const unsigned char* places = places_.data();
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint16_t code = static_cast<std::uint16_t>(values[k]);
            const unsigned place = places[code];
            const std::uint32_t i = first + static_cast<std::uint32_t>(k);
            switch (state_) {
            case State::none:
                if (place & (atLow | atHigh)) {
                    state_ = (place & atLow) ? State::low : State::high;
                    leave(i, code);
                }
                break;
            case State::low:
                if (place & atLow) {
                    leave(i, code);
                } else {
                    follow(code);
                    if ((previousPlace_ & below50) && !(place & below50))
                        crossing(i, code);
                    if (place & atHigh) {
                        rising(i, code);
                        state_ = State::high;
                        leave(i, code);
                    }
                }
                break;
            case State::high:
                if (place & atHigh) {
                    leave(i, code);
                } else {
                    follow(code);
                    if ((previousPlace_ & above50) && !(place & above50))
                        crossing(i, code);
                    if (place & atLow) {
                        falling(i, code);
                        state_ = State::low;
                        leave(i, code);
                    }
                }
                break;
            }
            previous_ = code;
            previousPlace_ = place;
        }
    }

    void fill(Measurements& m) const
    {
        m.risingEdges = rising_;
        m.fallingEdges = falling_;
        if (rising_ > 0)
            m.riseTime = figure(riseSum_.value() / static_cast<double>(rising_));
        if (falling_ > 0)
            m.fallTime = figure(fallSum_.value() / static_cast<double>(falling_));
        if (rising_ >= 2) {
            m.period = figure((lastRise50_ - firstRise50_) / static_cast<double>(rising_ - 1));
            if (m.period)
                m.frequency = figure(1 / *m.period);
        }
        if (positivePairs_ > 0)
            m.positiveWidth = figure(positiveSum_.value() / static_cast<double>(positivePairs_));
        if (negativePairs_ > 0)
            m.negativeWidth = figure(negativeSum_.value() / static_cast<double>(negativePairs_));
        if (m.positiveWidth && m.period)
            m.dutyCycle = figure(*m.positiveWidth / *m.period * 100);
    }

private:
    enum class State { none, low, high };
    enum class Edge { none, rising, falling };

    // Sample i, of the code, is the last of the state so far.
    void leave(std::uint32_t i, std::uint16_t code)
    {
        last_ = i;
        lastCode_ = code;
        wantAfter_ = true;
    }

    // The code of the sample after the last of the state.
    void follow(std::uint16_t code)
    {
        if (wantAfter_) {
            afterCode_ = code;
            wantAfter_ = false;
        }
    }

    // The 50 % level is crossed between sample i - 1 and i.
    void crossing(std::uint32_t i, std::uint16_t code)
    {
        cross_ = i - 1;
        crossFrom_ = previous_;
        crossTo_ = code;
    }

    // The time where the straight line from sample i (of code a) to sample
    // i + 1 (of code b) meets the level.
    double timeAt(std::uint32_t i, std::uint16_t a, std::uint16_t b, double level) const
    {
        const double va = volts_.at(static_cast<std::int16_t>(a));
        const double vb = volts_.at(static_cast<std::int16_t>(b));
        const double ta = time_.at(i);
        const double tb = time_.at(i + 1);
        return ta + (level - va) / (vb - va) * (tb - ta);
    }

    // The edge's 50 % time: the width from the edge before, of the other
    // direction, is taken.
    void midpoint(double t50, Edge edge, CompensatedSum& widths, std::uint64_t& pairs)
    {
        if (lastEdge_ != Edge::none && lastEdge_ != edge) {
            widths.add(t50 - last50_);
            ++pairs;
        }
        lastEdge_ = edge;
        last50_ = t50;
    }

    // Sample k, of the code, ends a rising edge.
    void rising(std::uint32_t k, std::uint16_t code)
    {
        const double t10 = timeAt(last_, lastCode_, afterCode_, r10_);
        const double t90 = timeAt(k - 1, previous_, code, r90_);
        const double t50 = timeAt(cross_, crossFrom_, crossTo_, r50_);
        riseSum_.add(t90 - t10);
        if (rising_ == 0)
            firstRise50_ = t50;
        lastRise50_ = t50;
        ++rising_;
        midpoint(t50, Edge::rising, negativeSum_, negativePairs_);
    }

    // Sample k, of the code, ends a falling edge.
    void falling(std::uint32_t k, std::uint16_t code)
    {
        const double t90 = timeAt(last_, lastCode_, afterCode_, r90_);
        const double t10 = timeAt(k - 1, previous_, code, r10_);
        const double t50 = timeAt(cross_, crossFrom_, crossTo_, r50_);
        fallSum_.add(t10 - t90);
        ++falling_;
        midpoint(t50, Edge::falling, positiveSum_, positivePairs_);
    }

    const VoltScale& volts_;
    const TimeAxis& time_;
    std::vector<unsigned char> places_;  // the Place bits of each code
    double r10_ = 0;
    double r50_ = 0;
    double r90_ = 0;

    State state_ = State::none;
    std::uint16_t previous_ = 0;      // the code of the sample before
    unsigned previousPlace_ = 0;
    std::uint32_t last_ = 0;          // the last sample of the state so far, and its code
    std::uint16_t lastCode_ = 0;
    std::uint16_t afterCode_ = 0;     // the code of the sample after it
    bool wantAfter_ = false;
    std::uint32_t cross_ = 0;         // the last crossing of 50 % in the edge's direction: from sample cross_
    std::uint16_t crossFrom_ = 0;
    std::uint16_t crossTo_ = 0;

    std::uint64_t rising_ = 0;
    std::uint64_t falling_ = 0;
    CompensatedSum riseSum_;
    CompensatedSum fallSum_;
    double firstRise50_ = 0;
    double lastRise50_ = 0;
    Edge lastEdge_ = Edge::none;
    double last50_ = 0;
    CompensatedSum positiveSum_;
    std::uint64_t positivePairs_ = 0;
    CompensatedSum negativeSum_;
    std::uint64_t negativePairs_ = 0;
};

// The figures that the counts of the codes give besides the state levels:
// the extremes and the averages. Returns false where a code that occurs
// has volts that are not finite.
bool averagesOfCounts(const std::vector<std::uint32_t>& counts, const VoltScale& volts, std::uint64_t points,
                      Measurements& m)
{
    double lowest = 0;
    double highest = 0;
    bool any = false;
    CompensatedSum sum;
    CompensatedSum squares;
    for (std::size_t code = 0; code < codeCount; ++code) {
        if (counts[code] == 0)
            continue;
        const double v = volts.at(codeValue(code));
        if (!std::isfinite(v))
            return false;
        lowest = any ? std::min(lowest, v) : v;
        highest = any ? std::max(highest, v) : v;
        any = true;
        const double n = counts[code];
        sum.add(n * v);
        squares.add(n * (v * v));
    }
    const double count = static_cast<double>(points);
    const double mean = sum.value() / count;
    // The AC sum about the mean now known: every code's square once.
    CompensatedSum ac;
    for (std::size_t code = 0; code < codeCount; ++code) {
        if (counts[code] == 0)
            continue;
        const double d = volts.at(codeValue(code)) - mean;
        ac.add(counts[code] * (d * d));
    }
    m.min = lowest;
    m.max = highest;
    m.peakToPeak = figure(highest - lowest);
    m.mean = figure(mean);
    m.rms = figure(std::sqrt(squares.value() / count));
    m.acRms = figure(std::sqrt(ac.value() / count));
    return true;
}

// The state levels by the histogram method, and the figures of the whole
// record that follow from them, for a record whose lowest and highest
// volts differ.
void levelsOfCounts(const std::vector<std::uint32_t>& counts, const VoltScale& volts, double lowest, double highest,
                    Measurements& m)
{
    const double range = highest - lowest;
    std::uint64_t binSamples[binCount] = {};
    CompensatedSum binSums[binCount];
    for (std::size_t code = 0; code < codeCount; ++code) {
        if (counts[code] == 0)
            continue;
        const double v = volts.at(codeValue(code));
        const double b = std::floor(((v - lowest) * 256) / range);
        const int bin = b >= 0 && b < binCount ? static_cast<int>(b) : (b >= 0 ? binCount - 1 : 0);
        binSamples[bin] += counts[code];
        binSums[bin].add(counts[code] * v);
    }
    // The fullest bin of each half: the lowest on a tie below, the highest above.
    int lowBin = 0;
    for (int b = 1; b < binCount / 2; ++b)
        if (binSamples[b] > binSamples[lowBin])
            lowBin = b;
    int highBin = binCount / 2;
    for (int b = binCount / 2 + 1; b < binCount; ++b)
        if (binSamples[b] >= binSamples[highBin])
            highBin = b;
    const double low = binSums[lowBin].value() / static_cast<double>(binSamples[lowBin]);
    const double high = binSums[highBin].value() / static_cast<double>(binSamples[highBin]);
    const double amplitude = high - low;
    m.low = figure(low);
    m.high = figure(high);
    m.amplitude = figure(amplitude);
    m.overshoot = figure((highest - high) / amplitude * 100);
    m.undershoot = figure((low - lowest) / amplitude * 100);
}

}  // namespace

const FigureRow figureRows[20] = {
    {"min", "min", FigureUnit::volts, &Measurements::min, nullptr},
    {"max", "max", FigureUnit::volts, &Measurements::max, nullptr},
    {"peakToPeak", "peak-to-peak", FigureUnit::volts, &Measurements::peakToPeak, nullptr},
    {"mean", "mean", FigureUnit::volts, &Measurements::mean, nullptr},
    {"rms", "rms", FigureUnit::volts, &Measurements::rms, nullptr},
    {"acRms", "ac rms", FigureUnit::volts, &Measurements::acRms, nullptr},
    {"low", "low", FigureUnit::volts, &Measurements::low, nullptr},
    {"high", "high", FigureUnit::volts, &Measurements::high, nullptr},
    {"amplitude", "amplitude", FigureUnit::volts, &Measurements::amplitude, nullptr},
    {"overshoot", "overshoot", FigureUnit::percent, &Measurements::overshoot, nullptr},
    {"undershoot", "undershoot", FigureUnit::percent, &Measurements::undershoot, nullptr},
    {"risingEdges", "rising edges", FigureUnit::count, nullptr, &Measurements::risingEdges},
    {"fallingEdges", "falling edges", FigureUnit::count, nullptr, &Measurements::fallingEdges},
    {"riseTime", "rise time", FigureUnit::time, &Measurements::riseTime, nullptr},
    {"fallTime", "fall time", FigureUnit::time, &Measurements::fallTime, nullptr},
    {"period", "period", FigureUnit::time, &Measurements::period, nullptr},
    {"frequency", "frequency", FigureUnit::rate, &Measurements::frequency, nullptr},
    {"positiveWidth", "positive width", FigureUnit::time, &Measurements::positiveWidth, nullptr},
    {"negativeWidth", "negative width", FigureUnit::time, &Measurements::negativeWidth, nullptr},
    {"dutyCycle", "duty cycle", FigureUnit::percent, &Measurements::dutyCycle, nullptr},
};

Status measureRecord(WaveformSource& source, Measurements& figures, std::string& warning,
                     const std::function<bool()>& interrupted)
{
    figures = Measurements{};
    warning.clear();
    if (source.header().minMaxFormat == symbolId(minMaxFormat, "ENV"))
        return Status::refusal(Status::Kind::unsupported, source.path(),
                               "an envelope record (pairs of a minimum and a maximum) is not measured");
    std::unique_ptr<std::int16_t[]> values(new std::int16_t[blockValues]);
    std::vector<std::uint32_t> counts(codeCount);
    auto count = [&](const std::int16_t* v, std::size_t n, std::uint32_t) {
        for (std::size_t k = 0; k < n; ++k)
            ++counts[static_cast<std::uint16_t>(v[k])];
    };
    Status first = readPass(source, values.get(), interrupted, count);
    if (!first.ok())
        return first;

    const VoltScale volts = source.voltScale();
    const TimeAxis time = source.timeAxis();
    Measurements m;
    if (source.points() > 0) {
        if (!averagesOfCounts(counts, volts, source.points(), m)) {
            m = Measurements{};
            warning = "the vertical scale makes volts that are not finite: no figures are measured";
        } else if (*m.max != *m.min) {
            levelsOfCounts(counts, volts, *m.min, *m.max, m);
        }
    }
    if (m.low && m.high && *m.high > *m.low) {
        if (Status s = source.rewind(); !s.ok())
            return s;
        EdgeFinder edges(volts, time, *m.low, *m.high - *m.low);
        auto take = [&](const std::int16_t* v, std::size_t n, std::uint32_t at) { edges.take(v, n, at); };
        Status second = readPass(source, values.get(), interrupted, take);
        if (!second.ok())
            return second;
        edges.fill(m);
    }
    // The end of the record: its checksum, read once the samples are.
    std::size_t none = 0;
    if (Status end = source.next(values.get(), blockValues, none); !end.ok())
        return end;
    figures = m;
    return Status::success();
}
