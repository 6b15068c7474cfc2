# SPDX-License-Identifier: Apache-2.0
# Calls of the Python module for tools/compare_builds.sh: each scenario
# makes its calls on the files of the current directory and prints, as
# text, what each returned, raised and warned, so that two builds' modules
# can be compared by their transcripts and the files they leave.
#
#   python3 tools/compare_python.py SCENARIO [ARG...]
#
# Scenarios: read FILE, blocks FILE, convert FILE, options FILE,
# errors FILE, paths FILE, many FILE..., tree DIR.
import hashlib
import os
import pathlib
import sys
import warnings

import veltrane

KINDS = ("csv", "npy", "wav", "sr", "svg", "json", "mat", "isf", "wfm", "raw", "ascii", "mathcad")
EXTENSIONS = {"ascii": "asc", "mathcad": "dat"}


def text(value):
    """A value as text; arrays by their type, shape and a digest of their bytes."""
    if hasattr(value, "tobytes") and hasattr(value, "dtype"):
        return "array(%s, %s, %s)" % (value.dtype, value.shape, hashlib.sha256(value.tobytes()).hexdigest())
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(text(v) for v in value) + "]"
    return repr(value)


def failure(e):
    """An exception as text: its type, message and the attributes callers read."""
    parts = [type(e).__name__, repr(str(e))]
    for name in ("errno", "filename", "reason", "strerror"):
        if hasattr(e, name):
            parts.append("%s=%r" % (name, getattr(e, name)))
    return " ".join(parts)


def call(label, function, *args, **kwargs):
    """Runs function, printing its result or exception and each warning."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = function(*args, **kwargs)
            print("%s -> %s" % (label, text(result)))
        except Exception as e:  # every exception is part of the transcript
            result = None
            print("%s raised %s" % (label, failure(e)))
    for w in caught:
        print("%s warned %s %r" % (label, w.category.__name__, str(w.message)))
    return result


def show_waveform(label, w):
    if w is None:
        return
    for name in ("path", "kind", "summary", "source", "points", "sample_interval", "sample_rate",
                 "checksum_ok", "time", "volts", "codes", "header"):
        print("%s.%s = %s" % (label, name, text(getattr(w, name))))
    print("%s len %d repr %r" % (label, len(w), w))


def scenario_read(path):
    show_waveform("read", call("read(%r)" % path, veltrane.read, path))
    call("info(%r)" % path, veltrane.info, path)


def scenario_blocks(path):
    for size in (1, 4096, 1 << 20, 0, -1):
        label = "blocks(%r, %d)" % (path, size)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                n = 0
                for t, v in veltrane.blocks(path, size):
                    n += 1
                    if n <= 3 or size >= 4096:
                        print("%s block %d %s %s" % (label, n, text(t), text(v)))
                print("%s ended after %d blocks" % (label, n))
            except Exception as e:
                print("%s raised %s" % (label, failure(e)))
        for w in caught:
            print("%s warned %s %r" % (label, w.category.__name__, str(w.message)))


def scenario_convert(path):
    for kind in KINDS:
        call("convert(%r, %r)" % (path, kind), veltrane.convert, path, kind)
    os.mkdir("out")
    for kind in KINDS:
        call("convert(%r, %r, 'out')" % (path, kind), veltrane.convert, path, kind, "out")


def scenario_options(path):
    os.mkdir("o")
    forms = [{}, {"bits": 8}, {"bits": 16}, {"bits": 12}, {"byte_order": "msb"}, {"byte_order": "lsb"},
             {"byte_order": "big"}, {"encoding": "ascii"}, {"encoding": "binary"}, {"encoding": "hex"},
             {"header": False}, {"bits": 8, "encoding": "ascii"}, {"bits": 16, "byte_order": "msb", "encoding": "ascii"},
             {"bits": 8, "byte_order": "msb"}]
    for kind in KINDS:
        for n, form in enumerate(forms):
            output = "o/%s-%d.%s" % (kind, n, EXTENSIONS.get(kind, kind))
            call("convert(%r, %r, %r, **%r)" % (path, kind, output, form), veltrane.convert, path, kind, output, **form)


def scenario_errors(path):
    call("convert(%r, 'nope')" % path, veltrane.convert, path, "nope")
    call("convert(%r, '')" % path, veltrane.convert, path, "")
    call("convert(%r, 'csv', 'x.csv')" % path, veltrane.convert, path, "csv", "x.csv")
    call("convert again", veltrane.convert, path, "csv", "x.csv")
    call("convert force", veltrane.convert, path, "csv", "x.csv", force=True)
    call("convert into a missing folder", veltrane.convert, path, "csv", "missing/x.csv")
    call("convert by extension", veltrane.convert, path, "csv", "x.json")
    for missing in ("absent.wfm", "absent.isf", "."):
        call("read(%r)" % missing, veltrane.read, missing)
        call("info(%r)" % missing, veltrane.info, missing)
        call("convert(%r)" % missing, veltrane.convert, missing, "csv")
    call("read(None)", veltrane.read, None)
    call("blocks(%r, 'x')" % path, veltrane.blocks, path, "x")


def scenario_paths(path):
    for arg in (path, os.fsencode(path), pathlib.Path(path)):
        w = call("read(%r)" % arg, veltrane.read, arg)
        if w is not None:
            print("path %s %r" % (type(w.path).__name__, w.path))
        call("info(%r)" % arg, veltrane.info, arg)
        call("convert(%r)" % arg, veltrane.convert, arg, "json", force=True)
    print("version %r kinds %r" % (veltrane.__version__, veltrane.KINDS))


def show_outcomes(label, outcomes):
    if outcomes is None:
        return
    for o in outcomes:
        print("%s: %r %r %r %s %r" % (label, o.input, o.output, o.status,
                                      failure(o.error) if o.error is not None else None, o))


def scenario_many(*paths):
    for jobs in (1, 4):
        for kind in ("csv", "isf", "npy"):
            label = "convert_many(%s, jobs=%d)" % (kind, jobs)
            show_outcomes(label, call(label, veltrane.convert_many, list(paths), kind, "m%d" % jobs, jobs=jobs))
    show_outcomes("again", call("again", veltrane.convert_many, list(paths), "csv", "m1", jobs=1))
    show_outcomes("force", call("force", veltrane.convert_many, list(paths), "csv", "m1", jobs=2, force=True))
    show_outcomes("options", call("options", veltrane.convert_many, list(paths), "raw", "r", bits=8, byte_order="msb"))
    call("jobs=0", veltrane.convert_many, list(paths), "csv", "z", jobs=0)


def scenario_tree(folder):
    for jobs in (1, 4):
        label = "convert_many([%r], recursive, jobs=%d)" % (folder, jobs)
        show_outcomes(label, call(label, veltrane.convert_many, [folder], "json", "t%d" % jobs,
                                  jobs=jobs, recursive=True))
    label = "convert_many([%r])" % folder
    show_outcomes(label, call(label, veltrane.convert_many, [folder], "json", "flat"))


def main():
    scenario = globals()["scenario_" + sys.argv[1]]
    scenario(*sys.argv[2:])


if __name__ == "__main__":
    main()
