#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Draws docs/sine.png, the picture of the bundled example waveform, from the
# program's own spreadsheet output of examples/sine.wfm.
#
#   tools/plot_example.sh [VELTRANE]
#
# VELTRANE is the program to run (default build/release/veltrane). Needs
# gnuplot (Debian: apt-get install gnuplot-nox). The example is converted in a
# temporary copy, so nothing is written into examples/.
set -euo pipefail
cd "$(dirname "$0")/.."

veltrane="$(realpath "${1:-build/release/veltrane}")"
[ -x "$veltrane" ] || { echo "no program at $veltrane (build it first)" >&2; exit 1; }
command -v gnuplot >/dev/null || { echo "gnuplot is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp examples/sine.wfm "$work/"
(cd "$work" && "$veltrane" -l sine.wfm)   # writes sine.csv: time,volts lines

mkdir -p docs
gnuplot <<EOF
set terminal pngcairo size 800,450 font "DejaVu Sans,10"
set output "docs/sine.png"
set datafile separator ","
set title "examples/sine.wfm: Ch1, DC coupling, 100 mV/div, 10 ms/div, 500 points"
set xlabel "time relative to the trigger (ms)"
set ylabel "volts"
set grid
set key off
set xzeroaxis
plot "$work/sine.csv" using (\$1*1000):2 with lines linewidth 2 linecolor rgb "#1f6fb4"
EOF
echo "wrote docs/sine.png"
