# SPDX-License-Identifier: Apache-2.0
# `veltrane info --measure` against the figures that measure_reference.py
# works out from the times and volts of `veltrane convert -t npy`, over
# captures written by capturegen from codes made here: each capture shows
# what one of the figures is about, in each form and sample size. Also the
# captures themselves (their volts and times as their numbers say), the
# module's measure() against the JSON member, records of one point, of
# none and of a scale that is not finite, and cut files, which measure
# nothing.
import json
import math
import os
import subprocess

import numpy as np
import pytest

import veltrane
from measure_reference import COUNTS, MEMBERS, PERCENT, TIMES, VOLTS, measure

VELTRANE = os.environ["VELTRANE_BIN"]
CAPTUREGEN = os.environ["CAPTUREGEN_BIN"]
# Seconds any child process may take, times the factor of builds that run slower.
DEADLINE = 120 * float(os.environ.get("VELTRANE_TEST_TIME_SCALE", "1"))

KINDS = {"short": "short form", "extended": "extended form", "isf8": "ISF", "isf16": "ISF"}
BYTE_FORMS = ("extended", "isf8")


def run(*args, check=True):
    return subprocess.run([str(a) for a in args], check=check, capture_output=True, timeout=DEADLINE)


# The codes of the captures, from a seeded generator so that every run
# measures the same records.

def trapezoid(points, period, ramp, high_part, lo, hi):
    """A periodic trapezoid: ramp up, high, ramp down, low; phase 0 at the start of the rise."""
    phase = np.arange(points) % period
    up = np.clip(phase / ramp, 0, 1)
    down = np.clip((phase - ramp - high_part) / ramp, 0, 1)
    return lo + (hi - lo) * (up - down)


def noisy(values, sigma, seed, bits):
    rng = np.random.default_rng(seed)
    limit = 127 if bits == 8 else 32767
    return np.clip(np.rint(values + rng.normal(0, sigma, len(values))), -limit - 1, limit)


def square_wave():
    # Trapezoids of 10 periods, 10-sample edges, starting low.
    return noisy(np.roll(trapezoid(2000, 200, 10, 90, -8000, 8000), 50), 40, 1, 16)


def pulse_train(points, period, lo, hi, ring, bits, seed):
    # Pulses a quarter of the period long (from the 50 % crossing of the
    # rise to that of the fall), with a ringing overshoot after each rise.
    shape = trapezoid(points, period, 4, period // 4 - 4, lo, hi)
    phase = np.arange(points) % period
    after = phase - 4
    shape += np.where(after >= 0, ring * np.exp(-after / 6.0) * np.cos(2 * np.pi * after / 12.0), 0)
    return noisy(np.roll(shape, period // 2), 1 if bits == 8 else 20, seed, bits)


def sine8():
    return np.rint(110 * np.sin(2 * np.pi * 5 * np.arange(1000) / 1000 + 0.3))


def single_edge():
    # One falling edge of 20 samples in the middle.
    level = np.interp(np.arange(600), [0, 290, 310, 599], [90, 90, -90, -90])
    return noisy(level, 1.5, 4, 8)


def band_noise():
    return noisy(np.zeros(3000), 6000, 5, 16)


def offset_square():
    # 8 periods of 254 samples, without noise: 128 samples of each high
    # and 64 of each low, so that the levels, means of a power of two of
    # equal volts, are those volts exactly however they are summed.
    return np.rint(trapezoid(8 * 254, 254, 32, 127, -8000, 8000))


def tied_bins():
    # -2 V, 2 V, -1.8 V and 1.8 V, as many of each: bins 0 and 12 tie in
    # the lower half, 243 and 255 in the upper.
    return np.tile(np.repeat([-12800, 12800, -11520, 11520], 3), 5)


def on_the_levels():
    # Levels 0 V and 10 V, so that the reference levels are exactly 1 V
    # and 9 V (codes 4 and 36): a visit to exactly 9 V from the low state
    # and one to exactly 1 V from the high state are edges too.
    return np.concatenate([[0] * 20, [40] * 20, [0] * 10, [20, 36, 20], [0] * 10, [40] * 10,
                           [20, 4, 20], [40] * 10, [0] * 10])


# name, form, codes, capture numbers, what the capture shows (checked on
# the reference's figures, so that the capture is what its name says).
CASES = [
    ("square.wfm", "short", square_wave,
     {"ymult": 2.5e-4, "yoff": 100, "yzero": 0.3, "xincr": 1e-6, "trigger": 1000},
     lambda m: m["risingEdges"] == 10 and m["fallingEdges"] == 10 and abs(m["dutyCycle"] - 50) < 1),
    ("pulses.isf", "isf16", lambda: pulse_train(4000, 400, -5000, 15000, 3000, 16, 2),
     {"ymult": 1e-4, "yoff": -20, "yzero": -0.25, "xincr": 2e-9, "xzero": 5e-6, "trigger": 400},
     lambda m: m["risingEdges"] == 10 and abs(m["dutyCycle"] - 25) < 1 and m["overshoot"] > 5),
    # Starting on a rise, above the 90 % level before it is ever low.
    ("sine.wf1", "extended", sine8,
     {"ymult": 0.02, "yoff": -3, "yzero": 0.1, "xincr": 1e-5, "trigger": 333},
     lambda m: (m["risingEdges"], m["fallingEdges"]) == (4, 5) and abs(m["frequency"] - 500) < 1),
    ("flat.isf", "isf8", lambda: np.full(500, 7),
     {"ymult": 0.004, "yoff": 2, "yzero": 1.0, "xincr": 1e-3},
     lambda m: m["peakToPeak"] == 0 and m["low"] is None),
    ("edge.wf1", "extended", single_edge,
     {"ymult": 0.05, "xincr": 1e-4, "trigger": 300},
     lambda m: (m["risingEdges"], m["fallingEdges"]) == (0, 1) and m["period"] is None
     and m["fallTime"] > 0 and m["riseTime"] is None),
    ("noise.isf", "isf16", band_noise,
     {"ymult": 1.5625e-5, "xincr": 1e-7, "trigger": 1500},
     lambda m: m["risingEdges"] > 50 and abs(m["risingEdges"] - m["fallingEdges"]) <= 1),
    # YMULT below 0: the codes' short pulses are long pulses in volts.
    ("inverted.isf", "isf8", lambda: pulse_train(2000, 200, -100, 100, 20, 8, 6),
     {"ymult": -0.01, "yoff": 3, "yzero": 0.5, "xincr": 1e-6, "trigger": 1000},
     lambda m: m["low"] < m["high"] and abs(m["dutyCycle"] - 75) < 1.5),
    ("ties.wfm", "short", tied_bins, {"ymult": 1 / 6400, "xincr": 1e-3},
     lambda m: (m["low"], m["high"]) == (-2.0, 2.0) and m["risingEdges"] == 10),
    # Worked out by hand: edges of 0.8 and 1.8 points each way, the
    # rises' 50 % crossings at points 19.5, 50, 62.5 and 75.
    ("levels.isf", "isf8", on_the_levels, {"ymult": 0.25, "xincr": 1e-3},
     lambda m: (m["low"], m["high"], m["risingEdges"], m["fallingEdges"]) == (0.0, 10.0, 4, 4)
     and abs(m["riseTime"] - 1.3e-3) < 1e-15 and abs(m["fallTime"] - 1.3e-3) < 1e-15
     and abs(m["period"] - 18.5e-3) < 1e-15),
    # A millivolt square wave a megavolt up: the AC part is lost in the
    # mean of the squares less the square of the mean.
    ("offset.isf", "isf16", offset_square, {"ymult": 1e-7, "yzero": 1e6, "xincr": 1e-6},
     lambda m: abs(m["acRms"] - 7.1e-4) < 1e-4),
]
NAMES = [case[0] for case in CASES]


def write_capture(folder, name, form, codes, numbers):
    dtype = "i1" if form in BYTE_FORMS else "<i2"
    codes = np.asarray(codes)
    source = folder / (name + ".codes")
    source.write_bytes(codes.astype(dtype).tobytes())
    path = folder / name
    options = [x for key, value in numbers.items() for x in ("--" + key, repr(value))]
    run(CAPTUREGEN, form, source, path, *options)
    return path


@pytest.fixture(scope="module")
def captures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("captures")
    made = {}
    for name, form, codes, numbers, shows in CASES:
        values = np.asarray(codes(), dtype=np.int64)
        made[name] = (write_capture(folder, name, form, values, numbers), values)
    return made


def npy_of(path, folder):
    output = folder / (path.name + ".npy")
    run(VELTRANE, "convert", "-q", "-f", "-t", "npy", "-o", output, path)
    array = np.load(output)
    return array[:, 0], array[:, 1]


def case_named(name):
    return next(case for case in CASES if case[0] == name)


@pytest.mark.parametrize("name", NAMES)
def test_capture_has_the_volts_and_times_of_its_numbers(captures, tmp_path, name):
    _, form, _, numbers, _ = case_named(name)
    path, codes = captures[name]
    doc = json.loads(run(VELTRANE, "info", "--json", path).stdout)
    assert (doc["kind"], doc["points"]) == (KINDS[form], len(codes))
    t, v = npy_of(path, tmp_path)
    want_v = (codes - numbers.get("yoff", 0)) * numbers["ymult"] + numbers.get("yzero", 0)
    want_t = (np.arange(len(codes)) - numbers.get("trigger", 0)) * numbers["xincr"] + numbers.get("xzero", 0)
    np.testing.assert_allclose(v, want_v, rtol=0, atol=1e-12 * np.max(np.abs(want_v)))
    np.testing.assert_allclose(t, want_t, rtol=0, atol=1e-9 * numbers["xincr"])


def differences(ours, theirs, volts_scale, interval):
    """The members where the program's figures and the reference's differ beyond their tolerance."""
    wrong = {}
    for name in MEMBERS:
        want, got = ours[name], theirs[name]
        if want is None or got is None:
            same = want is None and got is None
        elif name in COUNTS:
            same = type(got) is int and got == want
        elif name in VOLTS:
            same = abs(got - want) <= 1e-9 * volts_scale
        elif name in PERCENT:
            same = abs(got - want) <= 1e-9
        elif name in TIMES:
            same = abs(got - want) <= 1e-6 * interval
        else:  # frequency
            same = abs(got - want) <= 1e-9 * abs(want)
        if not same:
            wrong[name] = (want, got)
    return wrong


def measured(path):
    doc = json.loads(run(VELTRANE, "info", "--measure", "--json", path).stdout)
    return doc["measurements"]


@pytest.mark.parametrize("name", NAMES)
def test_measurements_are_those_of_the_definitions(captures, tmp_path, name):
    _, _, _, numbers, shows = case_named(name)
    path, _ = captures[name]
    t, v = npy_of(path, tmp_path)
    ours = measure(t, v)
    assert shows(ours), ours
    theirs = measured(path)
    assert sorted(theirs) == sorted(MEMBERS)
    scale = max(abs(ours["min"]), abs(ours["max"]))
    assert differences(ours, theirs, scale, abs(numbers["xincr"])) == {}


# Records with few figures or none: name, form, codes, capture numbers, the
# members other than the counts that are not null.
LEVELS_ALONE = {"min", "max", "peakToPeak", "mean", "rms", "acRms"}
FEW_FIGURES = [
    ("one.wfm", "short", [1234], {"ymult": 1e-3, "yzero": -2.0}, LEVELS_ALONE),
    ("one.isf", "isf8", [-7], {"ymult": 0.04, "yoff": 1}, LEVELS_ALONE),
    ("none.isf", "isf16", [], {}, set()),
    ("none.wf1", "extended", [], {}, set()),
    ("nan.isf", "isf16", [1, 2, 1], {"ymult": math.nan}, set()),
    ("infinite.isf", "isf8", [1, 2, 1], {"yzero": math.inf}, set()),
]


@pytest.mark.parametrize("name, form, codes, numbers, defined", FEW_FIGURES)
def test_records_with_few_figures(tmp_path, name, form, codes, numbers, defined):
    path = write_capture(tmp_path, name, form, codes, numbers)
    result = run(VELTRANE, "info", "--measure", "--json", path)
    m = json.loads(result.stdout)["measurements"]
    assert sorted(m) == sorted(MEMBERS)
    assert {k for k, x in m.items() if x is not None} == defined | set(COUNTS)
    assert (m["risingEdges"], m["fallingEdges"]) == (0, 0)
    if defined:
        _, v = npy_of(path, tmp_path)
        assert m["min"] == m["max"] == m["mean"] == v[0] and m["rms"] == abs(v[0])
        assert m["peakToPeak"] == m["acRms"] == 0
    # A scale that makes volts that are not finite is said, with the file.
    if codes:
        assert (name in result.stderr.decode()) == (not defined)


def test_the_module_gives_the_json_member(captures):
    path, _ = captures["pulses.isf"]
    assert veltrane.measure(path) == measured(path)
    assert veltrane.measure(str(path)) == measured(path)


@pytest.mark.parametrize("name", ["square.wfm", "sine.wf1", "pulses.isf"])
@pytest.mark.parametrize("form", [(), ("--json",)])
def test_a_cut_file_measures_nothing_and_fails_as_info_fails(captures, tmp_path, name, form):
    whole = captures[name][0].read_bytes()
    path = tmp_path / name
    path.write_bytes(whole[:len(whole) // 2])
    plain = run(VELTRANE, "info", *form, path, check=False)
    with_figures = run(VELTRANE, "info", "--measure", *form, path, check=False)
    assert plain.returncode != 0
    assert (with_figures.returncode, with_figures.stdout, with_figures.stderr) == \
        (plain.returncode, plain.stdout, plain.stderr)
