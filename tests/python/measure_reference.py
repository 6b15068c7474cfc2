# SPDX-License-Identifier: Apache-2.0
# The pulse and level figures of a record, worked out here in Python from
# their definitions, to hold `veltrane info --measure` to: the extremes,
# mean and RMS; the state levels by a histogram of 256 bins over the
# record's range; over- and undershoot; the edges between the 10 % and 90 %
# reference levels with their crossing times on straight lines between
# samples; period, frequency, widths and duty cycle from the 50 % crossings.
# It takes the times and volts that `veltrane convert -t npy` gives for the
# record, so it does not depend on how the program scales the codes.
import math

import numpy as np

MEMBERS = ("min", "max", "peakToPeak", "mean", "rms", "acRms",
           "low", "high", "amplitude", "overshoot", "undershoot",
           "risingEdges", "fallingEdges", "riseTime", "fallTime",
           "period", "frequency", "positiveWidth", "negativeWidth", "dutyCycle")

# What kind of number each member is, for comparing them.
VOLTS = ("min", "max", "peakToPeak", "mean", "rms", "acRms", "low", "high", "amplitude")
PERCENT = ("overshoot", "undershoot", "dutyCycle")
TIMES = ("riseTime", "fallTime", "period", "positiveWidth", "negativeWidth")
COUNTS = ("risingEdges", "fallingEdges")


def mean_of(values):
    values = list(values)
    return math.fsum(values) / len(values) if values else None


def crossing(t, v, i, level):
    """The time where the straight line from sample i to sample i + 1 meets level."""
    return t[i] + (level - v[i]) / (v[i + 1] - v[i]) * (t[i + 1] - t[i])


def state_levels(v, lo, hi):
    """low and high: the mean volts of the fullest bin of each half of 256 bins over [lo, hi]."""
    bins = np.floor(((v - lo) * 256.0) / (hi - lo)).astype(np.int64)
    bins[bins == 256] = 255
    counts = np.bincount(bins, minlength=256)
    low_bin = int(np.argmax(counts[:128]))              # the first of a tie: the lowest
    high_bin = 255 - int(np.argmax(counts[128:][::-1]))  # the last of a tie: the highest
    return mean_of(v[bins == low_bin]), mean_of(v[bins == high_bin])


def edges(t, v, r10, r50, r90):
    """The edges in order: (rising, t10, t50, t90) each."""
    found = []
    state = None
    last_low = last_high = None  # the last sample <= r10, the last >= r90
    for k in range(len(v)):
        x = v[k]
        if x <= r10:
            if state == "high":
                j = last_high
                t90 = crossing(t, v, j, r90)
                t10 = crossing(t, v, k - 1, r10)
                i = max(i for i in range(j, k) if v[i] > r50 >= v[i + 1])
                found.append((False, t10, crossing(t, v, i, r50), t90))
            state = "low"
            last_low = k
        elif x >= r90:
            if state == "low":
                j = last_low
                t10 = crossing(t, v, j, r10)
                t90 = crossing(t, v, k - 1, r90)
                i = max(i for i in range(j, k) if v[i] < r50 <= v[i + 1])
                found.append((True, t10, crossing(t, v, i, r50), t90))
            state = "high"
            last_high = k
    return found


def measure(t, v):
    """Every member of the measurements of the record with times t and volts v (None where undefined)."""
    t = [float(x) for x in t]
    values = np.asarray(v, dtype=np.float64)
    v = [float(x) for x in values]
    m = {name: None for name in MEMBERS}
    m["risingEdges"] = m["fallingEdges"] = 0
    n = len(v)
    if n == 0:
        return m
    lo, hi = min(v), max(v)
    mean = math.fsum(v) / n
    m.update({"min": lo, "max": hi, "peakToPeak": hi - lo, "mean": mean,
              "rms": math.sqrt(math.fsum(x * x for x in v) / n),
              "acRms": math.sqrt(math.fsum((x - mean) * (x - mean) for x in v) / n)})
    if hi == lo:
        return m

    low, high = state_levels(values, lo, hi)
    amplitude = high - low
    m.update({"low": low, "high": high, "amplitude": amplitude,
              "overshoot": (hi - high) / amplitude * 100, "undershoot": (low - lo) / amplitude * 100})
    r10 = low + 0.1 * amplitude
    r50 = low + 0.5 * amplitude
    r90 = low + 0.9 * amplitude

    found = edges(t, v, r10, r50, r90)
    rising = [e for e in found if e[0]]
    falling = [e for e in found if not e[0]]
    m["risingEdges"], m["fallingEdges"] = len(rising), len(falling)
    m["riseTime"] = mean_of(t90 - t10 for _, t10, _, t90 in rising)
    m["fallTime"] = mean_of(t10 - t90 for _, t10, _, t90 in falling)
    if len(rising) >= 2:
        m["period"] = (rising[-1][2] - rising[0][2]) / (len(rising) - 1)
        m["frequency"] = 1 / m["period"]
    pairs = list(zip(found, found[1:]))
    m["positiveWidth"] = mean_of(b[2] - a[2] for a, b in pairs if a[0] and not b[0])
    m["negativeWidth"] = mean_of(b[2] - a[2] for a, b in pairs if not a[0] and b[0])
    if m["positiveWidth"] is not None and m["period"] is not None:
        m["dutyCycle"] = m["positiveWidth"] / m["period"] * 100
    return m
