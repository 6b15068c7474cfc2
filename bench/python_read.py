#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# veltrane.read of a short-form .wfm against the NumPy script that makes
# the same three arrays (numpy.fromfile of the samples, then the time and
# volts arrays as float64), in one run, alternating, each the best of
# several rounds; then the peak memory of each in a process of its own.
#
#   PYTHONPATH=build/release/python bench/python_read.py FILE.wfm [ROUNDS]
#
# A 50 M-point file: build/release/wfmgen short 50000000 /tmp/big.wfm
import os
import resource
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numpy_peers import wfm_layout  # noqa: E402

import veltrane  # noqa: E402


def numpy_arrays(path):
    w = wfm_layout(path)
    n = w["points"]
    codes = np.fromfile(path, dtype=">i2", count=n, offset=w["samples"]).astype(np.int16)
    t = (np.arange(n, dtype=np.float64) - n * w["trig_pos"] / 100.0) * w["scale"]
    v = codes * (w["gain"] / 6400.0) + w["offset"] - w["gain"] * w["position"]
    return t, v, codes


def module_arrays(path):
    w = veltrane.read(path)
    return w.time, w.volts, w.codes


def peak_megabytes(which, path):
    """The peak resident memory of a process that makes the arrays once."""
    out = subprocess.run([sys.executable, __file__, "--peak", which, path], capture_output=True, text=True,
                         check=True, timeout=600)
    return int(out.stdout) / 1024


if __name__ == "__main__" and sys.argv[1] == "--peak":
    arrays = {"numpy": numpy_arrays, "veltrane": module_arrays}[sys.argv[2]](sys.argv[3])
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
elif __name__ == "__main__":
    path = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    best = {"numpy": float("inf"), "veltrane": float("inf")}
    for _ in range(rounds):
        for name, call in (("numpy", numpy_arrays), ("veltrane", module_arrays)):
            start = time.perf_counter()
            arrays = call(path)
            best[name] = min(best[name], time.perf_counter() - start)
            del arrays
    points = veltrane.info(path)["points"]
    print(f"{points} points, best of {rounds}")
    print(f"numpy script   {best['numpy']:.3f} s   peak {peak_megabytes('numpy', path):.0f} MB")
    print(f"veltrane.read  {best['veltrane']:.3f} s   peak {peak_megabytes('veltrane', path):.0f} MB")
    print(f"ratio          {best['veltrane'] / best['numpy']:.2f}")
