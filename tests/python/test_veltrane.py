# SPDX-License-Identifier: Apache-2.0
# The Python module against the program: every attribute of read() against
# the --npy, --wav and --json outputs of the same files, blocks() against
# read(), info() against `veltrane info --json`, convert() and
# convert_many() against `veltrane convert`, and the module's errors,
# warning, threads and interruption.
import errno
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import warnings
import wave

import numpy as np
import pytest

import veltrane

VELTRANE = os.environ["VELTRANE_BIN"]
WFMGEN = os.environ["WFMGEN_BIN"]
# The kind h5 is there only in a build with the HDF5 library.
H5_BUILT = os.environ.get("VELTRANE_H5_BUILT") == "1"
# Seconds any child process may take, times the factor of builds that run slower.
DEADLINE = 120 * float(os.environ.get("VELTRANE_TEST_TIME_SCALE", "1"))


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], check=True, capture_output=True, timeout=DEADLINE, **kwargs)


def make(folder, kind, points, name, *flags):
    path = folder / name
    run(WFMGEN, kind, points, path, *flags)
    return path


def cli_convert(path, kind, output, *options):
    run(VELTRANE, "convert", "-q", "-f", "--to", kind, "-o", output, *options, path)
    return output


# The inputs: each form the generator writes, and ISF text edited by hand.
GENERATED = [
    ("short", 1000, "short.wfm", ()),
    ("short", 1, "one.WFM", ()),
    ("extended", 777, "extended.wf1", ()),
    ("isf8", 300, "eight.isf", ()),
    ("isf16", 301, "sixteen.isf", ("--lsb",)),
    ("isf16", 17, "colon.isf", ("--colon",)),
]

# ISF preambles changed by hand: (name, replacements in the preamble).
EDITED = [
    ("nonfinite.isf", [(b"XZERO 0;", b"XZERO NaN;"), (b"YZERO 0;", b"YZERO INF;")]),
    ("norate.isf", [(b"XINCR 2.0E-4;", b"XINCR 0;")]),
]


def edited_isf(folder, name, replacements):
    data = make(folder, "isf16", 64, "base-" + name).read_bytes()
    for old, new in replacements:
        assert old in data
        data = data.replace(old, new, 1)
    path = folder / name
    path.write_bytes(data)
    return path


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    paths = [make(folder, kind, points, name, *flags) for kind, points, name, flags in GENERATED]
    paths += [edited_isf(folder, name, replacements) for name, replacements in EDITED]
    return paths


def input_named(inputs, name):
    return next(p for p in inputs if p.name == name)


ALL_NAMES = [row[2] for row in GENERATED] + [row[0] for row in EDITED]


def wav_codes(path):
    with wave.open(str(path)) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")


def same_number(ours, theirs):
    """A header number against its JSON value, where null stands for NaN and infinities."""
    if theirs is None:
        return isinstance(ours, float) and not math.isfinite(ours)
    return type(ours) is type(theirs) and ours == theirs


@pytest.mark.parametrize("name", ALL_NAMES)
def test_read_matches_the_program(inputs, tmp_path, name):
    path = input_named(inputs, name)
    w = veltrane.read(path)
    npy = np.load(cli_convert(path, "npy", tmp_path / "out.npy"))
    raw = np.frombuffer(cli_convert(path, "raw", tmp_path / "out.raw").read_bytes(), dtype="<i2")
    # A WAV file needs a sample rate, which norate.isf does not give.
    codes = raw if name == "norate.isf" else wav_codes(cli_convert(path, "wav", tmp_path / "out.wav"))
    doc = json.loads(cli_convert(path, "json", tmp_path / "out.json").read_bytes())

    assert w.time.dtype == np.float64 and w.volts.dtype == np.float64 and w.codes.dtype == np.int16
    assert w.time.tobytes() == np.ascontiguousarray(npy[:, 0]).tobytes()
    assert w.volts.tobytes() == np.ascontiguousarray(npy[:, 1]).tobytes()
    assert w.codes.tobytes() == codes.astype(np.int16).tobytes() == raw.astype(np.int16).tobytes()
    assert len(w) == w.points == doc["points"] == len(w.time)
    assert w.summary == doc["summary"]
    assert w.kind == doc["kind"]
    assert w.source == doc["sourceWfm"]["name"]
    assert same_number(w.sample_interval, doc["secondsPerPoint"])
    if "checksum" in doc:
        assert w.checksum_ok is doc["checksum"]["match"] is True
    else:
        assert w.checksum_ok is None

    header_names = [k for k in doc if k in w.header]
    assert list(w.header) == header_names
    for key, ours in w.header.items():
        if isinstance(ours, dict):
            assert ours == doc[key], key
        else:
            assert same_number(ours, doc[key]), key

    info = veltrane.info(path)
    line = run(VELTRANE, "info", "--json", path).stdout
    assert info == json.loads(line)
    if info["sampleRate"] is None:
        assert w.sample_rate is None
    else:
        assert w.sample_rate == info["sampleRate"] == 1 / w.sample_interval
    assert name in repr(w) and "\n" not in repr(w)


def test_measure_gives_the_figures_of_info_measure(inputs):
    for path in inputs:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            figures = veltrane.measure(path)
        line = run(VELTRANE, "info", "--measure", "--json", path)
        assert figures == json.loads(line.stdout)["measurements"], path.name
        assert all(type(figures[k]) is int for k in ("risingEdges", "fallingEdges"))
        # The warnings are those the program prints after "veltrane: ".
        printed = [t for t in line.stderr.decode().splitlines() if t]
        assert [f"veltrane: {w.message}" for w in caught if w.category is veltrane.FormatWarning] == printed
    # A vertical scale whose volts are not finite leaves no figure.
    with pytest.warns(veltrane.FormatWarning, match="volts that are not finite"):
        figures = veltrane.measure(input_named(inputs, "nonfinite.isf"))
    assert figures["min"] is None and figures["risingEdges"] == 0


def test_nonfinite_header_fields_are_floats(inputs):
    header = veltrane.read(input_named(inputs, "nonfinite.isf")).header
    values = [v for v in header.values() if isinstance(v, float)]
    assert any(math.isnan(v) for v in values)
    assert any(math.isinf(v) for v in values)


@pytest.mark.parametrize("size", [1, 7, 300, 1 << 20])
@pytest.mark.parametrize("name", ["short.wfm", "extended.wf1", "eight.isf"])
def test_blocks_match_read(inputs, name, size):
    path = input_named(inputs, name)
    w = veltrane.read(path)
    pairs = list(veltrane.blocks(path, size))
    assert all(0 < len(t) == len(v) <= size for t, v in pairs)
    assert np.concatenate([t for t, _ in pairs]).tobytes() == w.time.tobytes()
    assert np.concatenate([v for _, v in pairs]).tobytes() == w.volts.tobytes()


@pytest.mark.parametrize("form", [str, os.fsencode, pathlib.Path])
def test_path_forms(inputs, form):
    path = input_named(inputs, "short.wfm")
    assert veltrane.read(form(str(path))).codes.tobytes() == veltrane.read(path).codes.tobytes()
    assert veltrane.info(form(str(path)))["points"] == 1000


@pytest.mark.parametrize("call", [veltrane.read, veltrane.info])
def test_a_pipe_is_read_as_its_file(inputs, call):
    # A path that cannot seek (a pipe, as `<(cat f)` gives) is copied first
    # and keeps its name.
    path = input_named(inputs, "short.wfm")
    data = path.read_bytes()
    assert len(data) < 65536  # the whole file fits in the pipe
    r, w = os.pipe()
    try:
        os.write(w, data)
        os.close(w)
        w = -1
        got = call(f"/dev/fd/{r}")
    finally:
        os.close(r)
        if w >= 0:
            os.close(w)
    if call is veltrane.read:
        assert got.codes.tobytes() == veltrane.read(path).codes.tobytes()
        assert got.path == f"/dev/fd/{r}"
    else:
        assert got == dict(veltrane.info(path), input=f"/dev/fd/{r}")


def cut(path, keep, name):
    out = path.parent / name
    out.write_bytes(path.read_bytes()[:keep])
    return out


def counted_beyond(folder):
    """A short-form file whose header counts 2^32 - 1 samples, far more than it holds."""
    data = bytearray(make(folder, "short", 517, "base.wfm").read_bytes())
    image = 7 + 1 + (data[7] - ord("0")) + 8
    data[image + 82 : image + 86] = (0xFFFFFFFF).to_bytes(4, "big")
    path = folder / "counted.wfm"
    path.write_bytes(bytes(data))
    return path


def negative_charge(folder):
    """An extended-form file whose header gives its charge blocks a negative length."""
    data = bytearray(make(folder, "extended", 10, "base.wf1").read_bytes())
    image = 7 + 1 + (data[7] - ord("0")) + 8  # after the magic, the count digit and its characters, two words
    data[image + 148 : image + 150] = (-5).to_bytes(2, "big", signed=True)
    path = folder / "negative.wf1"
    path.write_bytes(bytes(data))
    return path


@pytest.mark.parametrize(
    "build, error, number",
    [
        (lambda d, i: d / "missing.wfm", FileNotFoundError, errno.ENOENT),
        (lambda d, i: i / "x.wfm", NotADirectoryError, errno.ENOTDIR),
        (lambda d, i: d, IsADirectoryError, errno.EISDIR),
        (lambda d, i: (d / "text.wfm").write_bytes(b"no waveform here") and d / "text.wfm", veltrane.FormatError, 0),
        (lambda d, i: (d / "empty.isf").write_bytes(b"") or d / "empty.isf", veltrane.FormatError, None),
        (lambda d, i: cut(i, i.stat().st_size // 2, "cut.wfm"), veltrane.FormatError, errno.EIO),
        (lambda d, i: cut(i, 40, "header.wfm"), veltrane.FormatError, errno.EIO),
        (lambda d, i: negative_charge(d), veltrane.FormatError, 0),
        (lambda d, i: counted_beyond(d), veltrane.FormatError, errno.EIO),
    ],
    ids=["missing", "through-a-file", "folder", "not-a-waveform", "empty", "cut-samples", "cut-header",
         "negative-charge", "counted-beyond-the-file"],
)
def test_errors(inputs, tmp_path, build, error, number):
    path = build(tmp_path, input_named(inputs, "short.wfm"))
    calls = (
        veltrane.read,
        veltrane.info,
        veltrane.measure,
        lambda p: list(veltrane.blocks(p)),
        lambda p: veltrane.convert(p, "csv", tmp_path / "out.csv"),
    )
    for call in calls:
        with pytest.raises(error) as caught:
            call(path)
        e = caught.value
        if number is not None:
            assert e.errno == number
        assert e.filename == str(path)
        assert type(e) is error
    if error is veltrane.FormatError:
        assert str(e).startswith(str(path) + ": ") and e.reason in str(e)


def test_permission_error(tmp_path):
    locked = tmp_path / "locked"
    locked.mkdir()
    path = make(locked, "short", 10, "a.wfm")
    locked.chmod(0)
    code = (
        "import errno, veltrane\n"
        "try:\n"
        f"    veltrane.read({str(path)!r})\n"
        "except PermissionError as e:\n"
        "    assert e.errno == errno.EACCES and e.filename.endswith('a.wfm'), e\n"
        "    print('refused')\n"
    )
    command = [sys.executable, "-c", code]
    # Root without its capabilities is refused by the folder's mode like any
    # owner. It imports a copy of the module in the test's own folder: the
    # build may lie below a folder that root without its capabilities cannot
    # enter (another user's checkout in a folder made by mktemp -d).
    if os.geteuid() == 0:
        command = ["setpriv", "--inh-caps=-all", "--ambient-caps=-all", "--bounding-set=-all", "--"] + command
    module = tmp_path / "module"
    module.mkdir()
    shutil.copytree(os.path.dirname(veltrane.__file__), module / "veltrane")
    try:
        result = subprocess.run(command, capture_output=True, timeout=DEADLINE, text=True, cwd=tmp_path,
                                env=dict(os.environ, PYTHONPATH=str(module)))
    finally:
        locked.chmod(0o700)
    assert result.stdout == "refused\n", result.stderr


def test_checksum_warning(inputs, tmp_path):
    data = bytearray(input_named(inputs, "short.wfm").read_bytes())
    data[len(data) // 2] ^= 0x55
    path = tmp_path / "bad.wfm"
    path.write_bytes(bytes(data))
    with pytest.warns(veltrane.ChecksumWarning, match="bad checksum"):
        w = veltrane.read(path)
    assert w.checksum_ok is False
    npy = np.load(cli_convert(path, "npy", tmp_path / "bad.npy"))
    assert w.volts.tobytes() == np.ascontiguousarray(npy[:, 1]).tobytes()
    with pytest.warns(veltrane.ChecksumWarning):
        list(veltrane.blocks(path))
    with warnings.catch_warnings():
        warnings.simplefilter("error", veltrane.ChecksumWarning)
        with pytest.raises(veltrane.ChecksumWarning):
            veltrane.read(path)


@pytest.mark.parametrize(
    "old, new, points, message",
    [
        (b":CURVE #3500", b":CURVE #3999", 500, "the curve block holds 999 bytes; NR_PT 500 of 1 byte gives 500"),
        (b"NR_PT 500;", b"", 0, "no NR_PT in the preamble: 0 points"),
    ],
    ids=["longer-curve-block", "no-nr-pt"],
)
def test_format_warning(tmp_path, old, new, points, message):
    data = make(tmp_path, "isf8", 500, "base.isf").read_bytes()
    assert old in data
    path = tmp_path / "c.isf"
    path.write_bytes(data.replace(old, new, 1))
    calls = [
        veltrane.read,
        veltrane.info,
        lambda p: list(veltrane.blocks(p)),
        lambda p: veltrane.convert(p, "csv", tmp_path / "c.csv", force=True),
        lambda p: veltrane.convert_many([p], "csv", tmp_path / "many", force=True),
    ]
    for call in calls:
        with pytest.warns(veltrane.FormatWarning) as caught:
            call(path)
        assert [str(w.message) for w in caught if w.category is veltrane.FormatWarning] == [f"{path}: {message}"]
    with pytest.warns(veltrane.FormatWarning):
        assert len(veltrane.read(path)) == points
    assert (tmp_path / "c.csv").read_bytes() == cli_convert(path, "csv", tmp_path / "cli.csv").read_bytes()


def test_two_threads(tmp_path):
    # A read waits on a named pipe that no one writes yet; another thread
    # opens and closes the pipe's other end, which it can only do while the
    # read lets go of the interpreter's lock. The read then finds the pipe
    # empty. In a child, under a deadline: were the lock held, the two would
    # wait for each other for ever.
    fifo = tmp_path / "pipe.wfm"
    os.mkfifo(fifo)
    code = (
        "import os, threading, veltrane\n"
        f"fifo = {str(fifo)!r}\n"
        "other = threading.Thread(target=lambda: os.close(os.open(fifo, os.O_WRONLY)))\n"
        "other.start()\n"
        "try:\n"
        "    veltrane.read(fifo)\n"
        "except veltrane.FormatError:\n"
        "    print('empty')\n"
        "other.join()\n"
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=DEADLINE, text=True)
    assert result.stdout == "empty\n", result.stderr


def test_ten_million_points(tmp_path):
    path = make(tmp_path, "short", 10_000_000, "big.wfm")
    w = veltrane.read(path)
    npy = np.load(cli_convert(path, "npy", tmp_path / "big.npy"), mmap_mode="r")
    assert len(w) == 10_000_000
    assert w.time.tobytes() == np.ascontiguousarray(npy[:, 0]).tobytes()
    assert w.volts.tobytes() == np.ascontiguousarray(npy[:, 1]).tobytes()
    total = 0
    for t, v in veltrane.blocks(path, 3_000_000):
        assert t.tobytes() == w.time[total : total + len(t)].tobytes()
        total += len(t)
    assert total == len(w)


def test_interrupted_read(tmp_path):
    # The system itself sends SIGINT the moment the read opens the file (a
    # watch on the file whose events raise that signal), so that it is
    # pending before the first block is read: the read must end by
    # KeyboardInterrupt there, not return (the profile sees which).
    path = make(tmp_path, "short", 1_500_000, "big.wfm")
    code = (
        "import ctypes, fcntl, os, signal, sys\n"
        "import numpy, veltrane\n"
        "signal.signal(signal.SIGINT, signal.default_int_handler)  # also where it was ignored at start\n"
        "libc = ctypes.CDLL(None, use_errno=True)\n"
        "IN_OPEN, IN_ONESHOT = 0x20, 0x80000000\n"
        "watch = libc.inotify_init1(os.O_CLOEXEC)\n"
        f"assert watch >= 0 and libc.inotify_add_watch(watch, {os.fsencode(path)!r}, IN_OPEN | IN_ONESHOT) >= 0\n"
        "fcntl.fcntl(watch, fcntl.F_SETOWN, os.getpid())\n"
        "fcntl.fcntl(watch, getattr(fcntl, 'F_SETSIG', 10), signal.SIGINT)\n"
        "fcntl.fcntl(watch, fcntl.F_SETFL, fcntl.fcntl(watch, fcntl.F_GETFL) | os.O_ASYNC)\n"
        "events = []\n"
        "sys.setprofile(lambda frame, event, arg: events.append(event) if arg is veltrane.read else None)\n"
        "try:\n"
        f"    veltrane.read({str(path)!r})\n"
        "except KeyboardInterrupt:\n"
        "    sys.setprofile(None)\n"
        "    print(' '.join(events))\n"
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=DEADLINE, text=True)
    assert result.stdout == "c_call c_exception\n", result.stderr
    assert result.returncode == 0


# Kinds with form options, each converted by the module and by the program.
CONVERSIONS = [
    ("short.wfm", "csv", {}, []),
    ("short.wfm", "csv", {"header": False}, ["--no-header"]),
    ("short.wfm", "csv", {"delimiter": ";"}, ["--delimiter", ";"]),
    ("sixteen.isf", "csv", {"delimiter": "\t"}, ["--delimiter", "tab"]),
    ("extended.wf1", "csv", {"decimal_comma": True}, ["--decimal-comma"]),
    ("short.wfm", "csv", {"decimal_comma": True, "delimiter": "tab", "header": False},
     ["--decimal-comma", "--delimiter", "tab", "--no-header"]),
    ("extended.wf1", "npy", {}, []),
    ("short.wfm", "isf", {"bits": 8}, ["--bits", "8"]),
    ("short.wfm", "isf", {"byte_order": "msb"}, ["--byte-order", "msb"]),
    ("short.wfm", "isf", {"encoding": "ascii"}, ["--encoding", "ascii"]),
    ("eight.isf", "wfm", {}, []),
    ("sixteen.isf", "raw", {"byte_order": "msb"}, ["--byte-order", "msb"]),
    ("short.wfm", "json", {}, []),
    ("extended.wf1", "mathcad", {}, []),
    ("sixteen.isf", "pwl", {}, []),
]


@pytest.mark.parametrize("name, kind, options, flags", CONVERSIONS)
def test_convert_matches_the_program(inputs, tmp_path, name, kind, options, flags):
    source = input_named(inputs, name)
    path = tmp_path / name
    path.write_bytes(source.read_bytes())
    out = veltrane.convert(path, kind, **options)
    extension = {"mathcad": "dat", "ascii": "asc"}.get(kind, kind)
    assert out == str(tmp_path / (path.stem + "." + extension))
    expected = cli_convert(path, kind, tmp_path / "expected", *flags)
    assert pathlib.Path(out).read_bytes() == expected.read_bytes()


def test_convert_places_and_replaces(inputs, tmp_path):
    path = input_named(inputs, "short.wfm")
    target = tmp_path / "one.csv"
    assert veltrane.convert(path, "csv", target) == str(target)
    first = target.read_bytes()
    with pytest.raises(FileExistsError) as caught:
        veltrane.convert(path, "csv", target, header=False)
    assert caught.value.errno == errno.EEXIST and caught.value.filename == str(target)
    assert target.read_bytes() == first
    veltrane.convert(path, "csv", target, force=True, header=False)
    assert target.read_bytes() != first
    folder = tmp_path / "made" / "here"
    assert veltrane.convert(str(path), "npy", str(folder) + "/") == str(folder / "short.npy")
    assert veltrane.convert(os.fsencode(path), "npy", os.fsencode(folder), force=True) == os.fsencode(
        folder / "short.npy"
    )


@pytest.mark.parametrize(
    "name, kind, options",
    [
        ("short.wfm", "xls", {}),
        ("short.wfm", "csv", {"bits": 8}),
        ("short.wfm", "isf", {"bits": 12}),
        ("short.wfm", "isf", {"byte_order": "big"}),
        ("short.wfm", "isf", {"encoding": "hex"}),
        ("short.wfm", "npy", {"header": False}),
        ("short.wfm", "npy", {"delimiter": ","}),
        ("short.wfm", "json", {"decimal_comma": True}),
        ("short.wfm", "csv", {"delimiter": "|"}),
        ("short.wfm", "csv", {"delimiter": ";;"}),
        ("short.wfm", "csv", {"delimiter": ",", "decimal_comma": True}),
    ],
)
def test_convert_refuses_options(inputs, tmp_path, name, kind, options):
    with pytest.raises(ValueError):
        veltrane.convert(input_named(inputs, name), kind, tmp_path / "out", **options)
    assert not (tmp_path / "out").exists()


def test_convert_refuses_separators_in_words(inputs, tmp_path):
    path = input_named(inputs, "short.wfm")
    with pytest.raises(ValueError) as refused:
        veltrane.convert(path, "csv", tmp_path / "out", delimiter=",", decimal_comma=True)
    assert str(refused.value) == "a comma cannot be both the delimiter and the decimal point"
    with pytest.raises(ValueError) as refused:
        veltrane.convert(path, "csv", tmp_path / "out", delimiter="\n")
    assert str(refused.value) == "delimiter is ';', ',' or 'tab', not '\\n'"
    with pytest.raises(TypeError):
        veltrane.convert(path, "csv", tmp_path / "out", delimiter=ord(";"))
    with pytest.raises(ValueError) as refused:
        veltrane.convert_many([path], "npy", tmp_path / "many", decimal_comma=True)
    assert str(refused.value) == "a npy file has no choice of decimal comma"
    assert not (tmp_path / "out").exists() and not (tmp_path / "many").exists()


def test_kinds_are_those_of_the_library(inputs, tmp_path):
    names = "csv npy wav sr svg json mat " + ("h5 " if H5_BUILT else "") + "isf wfm raw ascii mathcad pwl"
    assert veltrane.KINDS == tuple(names.split())
    with pytest.raises(ValueError) as refused:
        veltrane.convert(input_named(inputs, "short.wfm"), "xls", tmp_path / "out")
    assert str(refused.value) == "no output kind 'xls'; the kinds are " + names


def standard_input_from(path, call):
    """call() with the process's standard input on the file at path."""
    saved = os.dup(0)
    try:
        with open(path, "rb") as f:
            os.dup2(f.fileno(), 0)
        return call()
    finally:
        os.dup2(saved, 0)
        os.close(saved)


def test_convert_standard_input_onto_its_file(inputs, tmp_path):
    # Standard input that is the output's file is refused as the named
    # input is, and the file is left as it was.
    path = tmp_path / "p.wfm"
    path.write_bytes(input_named(inputs, "short.wfm").read_bytes())
    before = path.read_bytes()
    with pytest.raises(FileExistsError) as named:
        veltrane.convert(path, "csv", path, force=True)
    with pytest.raises(FileExistsError) as caught:
        standard_input_from(path, lambda: veltrane.convert("-", "csv", path, force=True))
    assert caught.value.errno == named.value.errno and caught.value.filename == str(path)
    assert caught.value.strerror == named.value.strerror.replace(str(path), "-")
    assert path.read_bytes() == before
    assert sorted(tmp_path.iterdir()) == [path]


def test_convert_refused_input(inputs, tmp_path):
    with pytest.raises(veltrane.FormatError) as caught:
        veltrane.convert(input_named(inputs, "short.wfm"), "wfm", tmp_path / "x.wfm")
    assert caught.value.errno == errno.EINVAL
    assert list(tmp_path.iterdir()) == []


def test_convert_many(inputs, tmp_path):
    good = [input_named(inputs, n) for n in ("short.wfm", "extended.wf1", "eight.isf")]
    text = tmp_path / "text.wfm"
    text.write_bytes(b"hello")
    out = tmp_path / "out"
    (out).mkdir()
    (out / "extended.csv").write_bytes(b"kept")
    paths = good + [text, tmp_path / "missing.isf"]
    results = veltrane.convert_many(paths, "csv", out, jobs=3)
    assert [r.status for r in results] == ["converted", "skipped", "converted", "failed", "failed"]
    assert [r.input for r in results] == [str(p) for p in paths]
    assert results[0].error is None and results[1].error is None
    assert isinstance(results[3].error, veltrane.FormatError)
    assert isinstance(results[4].error, FileNotFoundError) and results[4].error.errno == errno.ENOENT
    assert (out / "extended.csv").read_bytes() == b"kept"
    for p in good[::2]:
        expected = cli_convert(p, "csv", tmp_path / "expected.csv")
        assert (out / (p.stem + ".csv")).read_bytes() == expected.read_bytes()
    again = veltrane.convert_many(good, "csv", out, force=True, jobs=1)
    assert [r.status for r in again] == ["converted"] * 3
    assert (out / "extended.csv").read_bytes() != b"kept"
    # With the separators of a spreadsheet set to a decimal comma.
    comma = veltrane.convert_many(good, "csv", tmp_path / "comma", jobs=2, decimal_comma=True)
    assert [r.status for r in comma] == ["converted"] * 3
    for p in good:
        expected = cli_convert(p, "csv", tmp_path / "expected.csv", "--decimal-comma")
        assert (tmp_path / "comma" / (p.stem + ".csv")).read_bytes() == expected.read_bytes()
    with pytest.raises(TypeError):
        veltrane.convert_many(str(good[0]), "csv", out)


def test_convert_many_leaves_out_its_output_folder(tmp_path):
    data = tmp_path / "data"
    (data / "s").mkdir(parents=True)
    make(data, "short", 10, "a.wfm")
    make(data / "s", "short", 11, "b.wfm")
    for out in (data / "out", data):
        first = veltrane.convert_many([data], "isf", out, recursive=True)
        assert [r.status for r in first] == ["converted", "converted"]
        again = veltrane.convert_many([data], "isf", out, recursive=True)
        assert [r.status for r in again] == ["skipped", "skipped"]
    assert not (data / "out" / "out").exists()


def walked_tree(tmp_path):
    """A tree with hidden names (a file, a folder), names that --exclude
    'old/' and 'skip*' leave out, a file that is no capture, and the output
    folder out/ inside it, which holds a capture."""
    tree = tmp_path / "tree"
    for name in ("b.wfm", ".a.wfm", ".h/x.wfm", "runs/c.WF1", "runs/old/d.wfm", "runs/skip.isf", "old.isf",
                 "sub/e.isf", "out/y.wfm"):
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        make(tree, "short", 10, name)
    (tree / "notes.txt").write_text("no capture\n")
    return tree


EXCLUDED = ["old/", "skip*"]


# walk() against the listing of `veltrane convert -n -r`: each line
# "INPUT -> OUTPUT", each failure "veltrane: INPUT: REASON".
@pytest.mark.parametrize("hidden", [False, True])
def test_walk_lists_what_convert_r_converts(tmp_path, monkeypatch, hidden):
    tree = walked_tree(tmp_path)
    line = ["--hidden"] if hidden else []
    for pattern in EXCLUDED:
        line += ["--exclude", pattern]
    listed = subprocess.run([VELTRANE, "convert", "-n", "-r", "tree", "missing.wfm", "-o", "tree/out/", "--to",
                             "csv", *line], cwd=tmp_path, capture_output=True, text=True, timeout=DEADLINE)
    assert listed.returncode == 1, listed.stderr
    expected = [(i, os.path.dirname(os.path.relpath(o, "tree/out")), None)
                for i, o in (row.split(" -> ") for row in listed.stdout.splitlines()[:-1])]
    for row in listed.stderr.splitlines():
        _, path, reason = row.split(": ", 2)
        expected.append((path, None, reason))
    monkeypatch.chdir(tmp_path)
    found = veltrane.walk(["tree", "missing.wfm"], hidden=hidden, exclude=EXCLUDED, output_dir="tree/out", to="csv")
    assert [(f.path, f.folder, f.failure) for f in found] == expected
    assert (("tree/.a.wfm", "", None) in expected) == hidden


def test_convert_many_walks_as_convert_r(tmp_path):
    tree = walked_tree(tmp_path)
    out = tmp_path / "many"
    results = veltrane.convert_many([tree], "csv", out, recursive=True, hidden=False, exclude=EXCLUDED)
    assert [r.status for r in results] == ["converted"] * len(results)
    run(VELTRANE, "convert", "-q", "-r", tree, "-o", f"{tmp_path / 'cli'}/", "--to", "csv",
        *[a for p in EXCLUDED for a in ("--exclude", p)])
    assert {p.relative_to(out): p.read_bytes() for p in out.rglob("*.csv")} == {
        p.relative_to(tmp_path / "cli"): p.read_bytes() for p in (tmp_path / "cli").rglob("*.csv")}
    assert [r.input for r in results] == [f.path for f in veltrane.walk([str(tree)], exclude=EXCLUDED)]
    # By default the hidden names are walked, and nothing is excluded.
    every = veltrane.convert_many([tree], "csv", tmp_path / "every", recursive=True)
    assert [r.input for r in every] == [f.path for f in veltrane.walk([str(tree)], hidden=True)]


@pytest.mark.parametrize("call, error", [
    (lambda t: veltrane.walk([t], exclude="old"), TypeError),
    (lambda t: veltrane.walk([t], exclude=[3]), TypeError),
    (lambda t: veltrane.walk([t], exclude=["/"]), ValueError),
    (lambda t: veltrane.walk(t), TypeError),
    (lambda t: veltrane.walk([t], output_dir=t), ValueError),
    (lambda t: veltrane.walk([t], to="pdf"), ValueError),
    (lambda t: veltrane.convert_many([t], "csv", t / "out", recursive=True, exclude=[""]), ValueError),
])
def test_walk_refusals(tmp_path, call, error):
    with pytest.raises(error):
        call(tmp_path)


@pytest.mark.parametrize("named", ["other.isf", "a.isf"])
def test_convert_many_never_writes_over_an_input(tmp_path, named):
    out = tmp_path / "out"
    out.mkdir()
    source = make(tmp_path, "short", 10, "a.wfm")
    # The output of a.wfm, named on the call by another name (a link) or
    # by its own, which the plan also gives a.wfm's output.
    kept = make(out, "isf8", 12, "a.isf")
    if named != "a.isf":
        os.link(kept, out / named)
    before = kept.read_bytes()
    results = veltrane.convert_many([source, out / named], "isf", out, force=True, jobs=2)
    assert [r.status for r in results] == ["failed", "failed"]
    assert isinstance(results[0].error, FileExistsError) and results[0].error.errno == errno.EEXIST
    assert kept.read_bytes() == before


# A child process, so that the limit and the environment are its own.
def run_child(code, **env):
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=DEADLINE, text=True,
                            env=dict(os.environ, **env))
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_convert_many_under_a_descriptor_limit_does_what_one_job_does(tmp_path):
    for i in range(40):
        make(tmp_path, "short", 4000 + i, f"f{i:02}.wfm")
    code = (
        "import os, resource, veltrane\n"
        "resource.setrlimit(resource.RLIMIT_NOFILE, (len(os.listdir('/proc/self/fd')) + 6,) * 2)\n"
        "for jobs in (1, 8):\n"
        f"    results = veltrane.convert_many([{str(tmp_path)!r}], 'csv', {str(tmp_path)!r} + f'/out{{jobs}}',\n"
        "                                    recursive=True, jobs=jobs)\n"
        "    print(jobs, [r.status for r in results].count('converted'))\n"
    )
    assert run_child(code) == "1 40\n8 40\n"
    for i in range(40):
        assert (tmp_path / "out1" / f"f{i:02}.csv").read_bytes() == (tmp_path / "out8" / f"f{i:02}.csv").read_bytes()


# The threads of convert_many's jobs, counted while each is held inside the
# samples of a record of a million points by an output (a named pipe) that
# the child stops reading: the jobs share VELTRANE_THREADS, one job has them
# all.
def test_convert_many_shares_one_budget_of_formatting_threads(tmp_path):
    big = make(tmp_path, "short", 1000000, "big.wfm")
    code = (
        "import os, select, sys, threading, time, veltrane\n"
        "names, out = sys.argv[1:-1], sys.argv[-1]\n"
        "os.mkdir(out)\n"
        "pipes = []\n"
        "for name in names:\n"
        "    os.mkfifo(f'{out}/{name}.csv')\n"
        "    pipes.append(os.open(f'{out}/{name}.csv', os.O_RDONLY | os.O_NONBLOCK))\n"
        "paths = [os.path.join(os.path.dirname(out), n + '.wfm') for n in names]\n"
        "threading.Thread(target=veltrane.convert_many, args=(paths, 'csv', out),\n"
        "                 kwargs=dict(force=True, jobs=3), daemon=True).start()\n"
        f"deadline = time.monotonic() + {DEADLINE}\n"
        "for fd in pipes:\n"
        "    got = 0\n"
        "    while got <= 1000:\n"
        "        assert time.monotonic() < deadline\n"
        "        select.select([fd], [], [], 1)\n"
        "        try:\n"
        "            got += len(os.read(fd, 4096))\n"
        "        except BlockingIOError:\n"
        "            pass\n"
        "print(len(os.listdir('/proc/self/task')), flush=True)\n"
        "os._exit(0)\n"
    )
    for name in ("a", "b", "c"):
        (tmp_path / f"{name}.wfm").write_bytes(big.read_bytes())
    for names, more in ((["a", "b", "c"], 0), (["a"], 3)):
        counts = []
        for budget in ("1", "3"):
            out = tmp_path / f"out-{len(names)}-{budget}"
            result = subprocess.run([sys.executable, "-c", code, *names, str(out)], capture_output=True,
                                    timeout=DEADLINE, text=True, env=dict(os.environ, VELTRANE_THREADS=budget))
            assert result.returncode == 0, result.stderr
            counts.append(int(result.stdout))
        assert counts[0] + more == counts[1], names


@pytest.mark.parametrize("form", [str, os.fsencode])
def test_a_nul_in_a_path_is_a_value_error(inputs, tmp_path, form):
    # The part before the NUL names a good input: nothing may read it instead.
    good = input_named(inputs, "short.wfm")
    bad = form(str(good) + "\0.wfm")
    out = tmp_path / "out"
    calls = [
        lambda: veltrane.read(bad),
        lambda: veltrane.info(bad),
        lambda: veltrane.blocks(bad),
        lambda: veltrane.convert(bad, "csv", out / "a.csv"),
        lambda: veltrane.convert(good, "csv", form(str(out / "a.csv") + "\0")),
        lambda: veltrane.convert_many([good, bad], "csv", out),
        lambda: veltrane.convert_many([good], "csv", form(str(out) + "\0")),
    ]
    for call in calls:
        with pytest.raises(ValueError, match="null byte"):
            call()
    assert not out.exists()


@pytest.mark.parametrize("jobs, error", [(0, ValueError), (1025, ValueError), (2**64, ValueError),
                                         ("3", TypeError), (2.5, TypeError)])
def test_jobs_out_of_range(inputs, tmp_path, jobs, error):
    out = tmp_path / "out"
    with pytest.raises(error):
        veltrane.convert_many([input_named(inputs, "short.wfm")], "csv", out, jobs=jobs)
    assert not (out / "short.csv").exists()


def test_plot_example(inputs, tmp_path):
    import matplotlib.image

    folder = tmp_path / "captures"
    folder.mkdir()
    for name in ("short.wfm", "extended.wf1", "eight.isf"):
        (folder / name).write_bytes(input_named(inputs, name).read_bytes())
    (folder / "broken.wfm").write_bytes(b"junk")
    script = pathlib.Path(__file__).parents[2] / "examples" / "python" / "plot_captures.py"
    result = run(sys.executable, script, folder, tmp_path / "plot.png")
    assert b"broken.wfm" in result.stderr and b"3 captures" in result.stdout
    picture = matplotlib.image.imread(tmp_path / "plot.png")
    assert picture.shape[0] > 3 * 200 and picture.shape[1] == 900
    # Drawn lines: pixels of the plot colour in each third of the picture.
    blue = (picture[:, :, 2] > 0.6) & (picture[:, :, 0] < 0.3)
    for third in np.array_split(blue, 3):
        assert third.sum() > 500
