#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs a table of conversions with two builds of veltrane and counts those
whose output files, messages or exit status differ.

    tools/compare_platforms.py REFERENCE OTHER [WFMGEN]

REFERENCE and OTHER are veltrane programs (a foreign one runs through
binfmt_misc or is given as "qemu-s390x:path"); WFMGEN (default
build/release/wfmgen) makes the generated inputs. Prints one line per
differing conversion and the counts at the end.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LETTERS = "pd8bsirlmwx~"
OPTION_LINES = [[]]
for letter in LETTERS:
    OPTION_LINES.append(["-" + letter])
    OPTION_LINES.append(["-" + letter + "-"])
OPTION_LINES += [
    ["-b-", "-8-"], ["-b-", "-s-"], ["-8-", "-s-"], ["-8-", "-s"], ["-r", "-8-"],
    ["-l", "-8-"], ["-m", "-p"], ["-m", "-p-"], ["-i", "-~"], ["-i", "-w"],
    ["-w", "-~"], ["-x", "-i"], ["-p-", "-d"], ["-p", "-d-"], ["-b-", "-8-", "-s"],
    ["-l", "-i", "-~"], ["-x", "-~"], ["-w", "-l"],
    ["--npy"], ["--wav"], ["--sigrok"], ["--svg"], ["--json"], ["--json", "-i"], ["--mat"], ["--version"],
]

QUOTED_ISF = (b":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR MSB;NR_PT 1;"
              b"XINCR 3.0E-5;YMULT 0.242099;YOFF 32.65;YZERO -0.049865;:CURVE #11K")


def make_inputs(wfmgen, folder):
    inputs = []
    for name in ("sine.wfm", "burst.wf1", "capture.isf"):
        shutil.copy(os.path.join(ROOT, "examples", name), os.path.join(folder, name))
        inputs.append(name)
    generated = [
        ("short", "1000", "gen_short.wfm", []),
        ("short", "3", "gen_colon.wfm", ["--colon"]),
        ("extended", "777", "gen_ext.wf1", []),
        ("isf8", "500", "gen_8.isf", []),
        ("isf16", "500", "gen_16.isf", []),
        ("isf16", "300", "gen_16lsb.isf", ["--lsb"]),
    ]
    for kind, points, name, extra in generated:
        subprocess.run([wfmgen, kind, points, os.path.join(folder, name)] + extra, check=True)
        inputs.append(name)
    with open(os.path.join(folder, "quoted.isf"), "wb") as f:
        f.write(QUOTED_ISF)
    inputs.append("quoted.isf")
    # Text preambles with other numbers and keywords.
    extra_isf = {
        "odd.isf": b":WFMPRE:BYT_NR 2;BIT_NR 16;ENCDG BIN;BN_FMT RI;BYT_OR LSB;NR_PT 4;PT_FMT Y;"
                   b"XUNIT \"s\";XINCR 1.1E-7;XZERO -3.3E-6;PT_OFF 1;YUNIT \"V\";YMULT 1.7E-3;"
                   b"YOFF -12.3;YZERO 0.1;:CURVE #18\x01\x80\xff\x7f\x00\x00\x34\x12",
        "ch3.isf": b":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR MSB;WFID \"Ch3 AC coupling, Average\";"
                   b"NR_PT 6;XINCR 0.3;PT_OFF 3;YMULT 0.1;YOFF 0.7;YZERO 1E-9;:CURVE #16\x81\x7f\x00\x01\xfe\x42",
    }
    for name, data in extra_isf.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        inputs.append(name)
    return inputs


def run(program, args, source_dir, name, work):
    shutil.rmtree(work, ignore_errors=True)
    os.mkdir(work)
    shutil.copy(os.path.join(source_dir, name), os.path.join(work, name))
    command = program.split(":", 1) if ":" in program else [program]
    p = subprocess.run(command + args + [name], cwd=work, capture_output=True, timeout=120)
    files = {}
    for entry in sorted(os.listdir(work)):
        with open(os.path.join(work, entry), "rb") as f:
            files[entry] = hashlib.sha256(f.read()).hexdigest()
    return p.returncode, p.stdout, p.stderr, files


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    reference, other = (a if ":" in a else os.path.abspath(a) for a in sys.argv[1:3])
    wfmgen = sys.argv[3] if len(sys.argv) > 3 else os.path.join(ROOT, "build/release/wfmgen")
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "inputs")
        os.mkdir(source)
        inputs = make_inputs(wfmgen, source)
        total = differing = 0
        for name in inputs:
            for args in OPTION_LINES:
                total += 1
                a = run(reference, args, source, name, os.path.join(folder, "a"))
                b = run(other, args, source, name, os.path.join(folder, "b"))
                if a != b:
                    differing += 1
                    what = [part for part, x, y in zip(("status", "stdout", "stderr", "files"), a, b) if x != y]
                    print(f"differs: {' '.join(args) or '(none)'} {name}: {', '.join(what)}")
        print(f"{differing} of {total} conversions differ")
    return 0


if __name__ == "__main__":
    sys.exit(main())
