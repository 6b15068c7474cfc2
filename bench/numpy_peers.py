#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# The scripts a NumPy user would write instead of the converter, for the
# benchmark's peer rows: they read the files as the README's file formats
# section describes them.
#
#   numpy_peers.py isf8-raw INPUT.isf OUTPUT   8-bit ISF samples to raw bytes
#   numpy_peers.py wfm-raw INPUT.wfm OUTPUT    short-form .wfm to raw 8-bit samples
#   numpy_peers.py wfm-csv INPUT.wfm OUTPUT    short-form .wfm to time,value lines
import struct
import sys

import numpy as np


def isf_samples_offset(path):
    """The offset and byte count of the binary samples after ':CURVE #'."""
    with open(path, "rb") as f:
        head = f.read(4096)
    at = head.index(b":CURVE #") + len(b":CURVE #")
    digits = int(head[at:at + 1])
    count = int(head[at + 1:at + 1 + digits])
    return at + 1 + digits, count


def wfm_layout(path):
    """The header fields and the offset of the samples of a short-form file."""
    with open(path, "rb") as f:
        head = f.read(512)
    d = int(head[7:8])
    header = 16 + d
    scale, = struct.unpack(">d", head[header + 48:header + 56])
    offset, position, gain = struct.unpack(">ddd", head[header + 58:header + 82])
    points, = struct.unpack(">I", head[header + 82:header + 86])
    trig_pos, = struct.unpack(">h", head[header + 86:header + 88])
    return dict(scale=scale, offset=offset, position=position, gain=gain, points=points,
                trig_pos=trig_pos, samples=172 + d)


def main():
    kind, source, target = sys.argv[1:4]
    if kind == "isf8-raw":
        at, count = isf_samples_offset(source)
        np.fromfile(source, dtype=np.int8, count=count, offset=at).tofile(target)
    elif kind == "wfm-raw":
        w = wfm_layout(source)
        words = np.fromfile(source, dtype=">i2", count=w["points"], offset=w["samples"])
        (words >> 8).astype(np.int8).tofile(target)
    elif kind == "wfm-csv":
        w = wfm_layout(source)
        words = np.fromfile(source, dtype=">i2", count=w["points"], offset=w["samples"])
        n = w["points"]
        t = (np.arange(n) - n * w["trig_pos"] / 100.0) * w["scale"]
        y = words * (w["gain"] / 6400.0) + w["offset"] - w["gain"] * w["position"]
        np.savetxt(target, np.column_stack((t, y)), fmt=["%1.9e", "%0.9g"], delimiter=",", newline="\r\n")
    else:
        sys.exit("usage: numpy_peers.py isf8-raw|wfm-raw|wfm-csv INPUT OUTPUT")


if __name__ == "__main__":
    main()
