#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Plots every capture of a folder (.wfm, .wf1, .isf) into one PNG: one
# panel per file, volts against time, titled with the file's name and its
# summary line. Files that cannot be read are named on standard error and
# left out; a checksum that does not match is warned of, and plotted.
#
#   python3 plot_captures.py FOLDER OUT.png
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import veltrane  # noqa: E402


def main():
    folder, target = pathlib.Path(sys.argv[1]), sys.argv[2]
    paths = sorted(p for p in folder.iterdir() if p.suffix.lower() in (".wfm", ".wf1", ".isf"))
    waveforms = []
    for path in paths:
        try:
            waveforms.append((path, veltrane.read(path)))
        except (OSError, veltrane.FormatError) as e:
            print(e, file=sys.stderr)  # names the file
    if not waveforms:
        sys.exit(f"{folder}: no capture to plot")

    figure, axes = plt.subplots(len(waveforms), 1, figsize=(9, 2.6 * len(waveforms)), squeeze=False)
    for axis, (path, w) in zip(axes[:, 0], waveforms):
        axis.plot(w.time * 1e3, w.volts, linewidth=0.8)
        axis.set_title(f"{path.name}: {w.summary}", fontsize=9)
        axis.set_xlabel("time (ms)")
        axis.set_ylabel(f"{w.header['vertUnit']['name']}")
        axis.grid(True, linewidth=0.3)
    figure.tight_layout()
    figure.savefig(target, dpi=100)
    print(f"{target}: {len(waveforms)} captures")


if __name__ == "__main__":
    main()
