# SPDX-License-Identifier: Apache-2.0
# The package with xarray: its layout and entry point, Waveform.to_xarray
# and the backend against read() and the program's --npy and --json
# outputs, the backend's reads of a range, its checksum warning, and
# open_mfdataset's stacking of captures.
import importlib.metadata
import json
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import veltrane
import veltrane._veltrane

xarray = pytest.importorskip("xarray")

VELTRANE = os.environ["VELTRANE_BIN"]
WFMGEN = os.environ["WFMGEN_BIN"]
CAPTUREGEN = os.environ["CAPTUREGEN_BIN"]
# Seconds any child process may take, times the factor of builds that run slower.
DEADLINE = 120 * float(os.environ.get("VELTRANE_TEST_TIME_SCALE", "1"))


def run(*args):
    return subprocess.run([str(a) for a in args], check=True, capture_output=True, timeout=DEADLINE).stdout


def capture(folder, name, codes, *options):
    """A short-form capture of the codes, made by capturegen with its options."""
    source = folder / (name + ".codes")
    source.write_bytes(np.asarray(codes, dtype="<i2").tobytes())
    run(CAPTUREGEN, "short", source, folder / name, *options)
    return folder / name


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    paths = []
    for kind, points, name in [("short", 1000, "short.wfm"), ("extended", 777, "extended.WF1"), ("isf16", 301, "c.isf")]:
        run(WFMGEN, kind, points, folder / name)
        paths.append(folder / name)
    # Volts with an offset and a position, so that add_offset has both.
    codes = (np.arange(500) * 131 % 20000) - 10000
    paths.append(capture(folder, "offset.wfm", codes, "--ymult", "0.0003", "--yoff", "64", "--yzero", "0.75"))
    return paths


def program_outputs(path, folder):
    """The time and volts columns of --npy, and the --json description."""
    npy = folder / (path.name + ".npy")
    run(VELTRANE, "convert", "-q", "-f", "-t", "npy", "-o", npy, path)
    columns = np.load(npy)
    description = json.loads(run(VELTRANE, "convert", "-q", "-t", "json", "-o", "-", path))
    return np.ascontiguousarray(columns[:, 0]), np.ascontiguousarray(columns[:, 1]), description


def header_attributes(w, description):
    """The header fields of the --json description by their names, the coded ones as their names."""
    attrs = {k: v["name"] if isinstance(v, dict) else v for k, v in description.items() if k in w.header}
    assert len(attrs) == len(w.header)
    return dict(attrs, summary=description["summary"], source=w.source)


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def test_package_layout():
    extension = veltrane._veltrane
    assert veltrane.__file__.endswith(os.path.join("veltrane", "__init__.py"))
    public = {name for name in dir(extension) if not name.startswith("_")}
    assert set(veltrane.__all__) == public
    for name in veltrane.__all__:
        assert getattr(veltrane, name) is getattr(extension, name), name
    assert veltrane.FormatWarning is extension.FormatWarning
    assert veltrane.__doc__ == extension.__doc__ and veltrane.__doc__.startswith("Waveform files")
    assert veltrane.__version__ == importlib.metadata.version("veltrane") == "2.1.0"
    (entry,) = importlib.metadata.entry_points(group="xarray.backends", name="veltrane")
    backend = entry.load()
    assert backend.__module__ == "veltrane.xarray_backend"
    assert isinstance(xarray.backends.list_engines()["veltrane"], backend)
    assert [backend().guess_can_open(name) for name in ("a.WFM", "b.wf1", "c.Isf", "d.nc", "wfm")] == [
        True, True, True, False, False]


def test_to_xarray(inputs, tmp_path):
    for path in inputs:
        w = veltrane.read(path)
        time, volts, description = program_outputs(path, tmp_path)
        a = w.to_xarray()
        assert isinstance(a, xarray.DataArray) and a.dims == ("time",)
        assert a.name == w.source == description["sourceWfm"]["name"]
        assert same_bits(a.values, volts) and same_bits(a.values, w.volts)
        assert same_bits(a["time"].values, time) and a["time"].attrs == {"units": "s"}
        assert a.attrs == dict(header_attributes(w, description), units=description["vertUnit"]["name"])


def test_to_xarray_without_xarray(inputs):
    code = (
        "import sys, veltrane\n"
        "sys.modules['xarray'] = None\n"
        "w = veltrane.read(sys.argv[1])\n"
        "try:\n"
        "    w.to_xarray()\n"
        "except ImportError as e:\n"
        "    print(e)\n"
    )
    shown = subprocess.run([sys.executable, "-c", code, inputs[0]], capture_output=True, text=True,
                           timeout=DEADLINE, check=True).stdout
    assert shown == "Waveform.to_xarray needs xarray: install python3-xarray (Debian) or xarray (pip)\n"


def test_open_dataset(inputs, tmp_path):
    for path in inputs:
        w = veltrane.read(path)
        time, volts, description = program_outputs(path, tmp_path)
        # Without an engine too: the backend takes the file by its name.
        ds = xarray.open_dataset(path, **({} if path.suffix == ".WF1" else {"engine": "veltrane"}))
        assert list(ds.data_vars) == ["volts", "codes"] and list(ds.coords) == ["time"]
        assert same_bits(ds["time"].values, time) and ds["time"].attrs == {"units": "s"}
        assert same_bits(ds.volts.values, volts)
        assert ds.volts.attrs == {"units": description["vertUnit"]["name"]}
        assert ds.attrs == header_attributes(w, description)
        # The codes, decoded as CF says, are the volts to within rounding.
        assert ds.codes.dtype == np.float64 and ds.codes.encoding["dtype"] == np.int16
        np.testing.assert_allclose(ds.codes.values, volts, rtol=0, atol=1e-12 * max(1.0, np.abs(volts).max()))
        raw = xarray.open_dataset(path, engine="veltrane", mask_and_scale=False)
        assert same_bits(raw.codes.values, w.codes)
        scale = raw.codes.attrs
        assert set(scale) == {"scale_factor", "add_offset"}
        np.testing.assert_allclose(w.codes * scale["scale_factor"] + scale["add_offset"], volts, rtol=0,
                                   atol=1e-12 * max(1.0, np.abs(volts).max()))
        assert list(xarray.open_dataset(path, engine="veltrane", drop_variables=["codes"]).data_vars) == ["volts"]


def bytes_read():
    """The bytes this process has read from files so far (Linux's count)."""
    with open("/proc/self/io") as io:
        return int(next(line for line in io if line.startswith("rchar:")).split()[1])


def test_a_slice_reads_its_range_alone(tmp_path):
    points = 4_000_000
    path = tmp_path / "long.wfm"
    run(WFMGEN, "short", points, path)
    w = veltrane.read(path)
    ds = xarray.open_dataset(path, engine="veltrane")
    keys = [slice(1_234_567, 1_235_567), slice(10, 3000, 7), slice(points - 5, None), -1, 0]
    before = bytes_read()
    for key in keys:
        assert same_bits(np.asarray(ds.volts[key].values), w.volts[key]), key
        assert same_bits(np.asarray(ds.codes[key].values), ds.codes.encoding["scale_factor"] * w.codes[key] +
                         ds.codes.encoding["add_offset"]), key
    # Every read opens the file and reads its header and a buffer or two of
    # samples, far less than the 8 MB of samples.
    assert bytes_read() - before < points // 4


def test_ranges_are_checked_against_the_header(inputs, tmp_path):
    data = inputs[0].read_bytes()
    cut = tmp_path / "cut.wfm"
    cut.write_bytes(data[: len(data) // 2])
    with pytest.raises(veltrane.FormatError, match=r"the file ends after \d+ of 1000 samples"):
        xarray.open_dataset(cut, engine="veltrane")
    for first, count in [(999, 2), (1001, 0)]:
        with pytest.raises(ValueError, match="not in the record of 1000 points"):
            veltrane._veltrane._read_range(inputs[0], first, count)


def test_checksum_warned_by_a_whole_read_alone(inputs, tmp_path):
    data = bytearray(inputs[0].read_bytes())
    data[len(data) // 2] ^= 0x55
    path = tmp_path / "bad.wfm"
    path.write_bytes(bytes(data))
    with pytest.warns(veltrane.ChecksumWarning) as read_warnings:
        w = veltrane.read(str(path))
    ds = xarray.open_dataset(str(path), engine="veltrane")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert same_bits(ds.volts[1:].values, w.volts[1:])
        assert same_bits(ds.volts[:-1].values, w.volts[:-1])
    for name in ("volts", "codes"):
        with pytest.warns(veltrane.ChecksumWarning) as whole:
            ds[name].values
        assert [str(x.message) for x in whole] == [str(x.message) for x in read_warnings]


def test_open_mfdataset(tmp_path):
    codes = np.arange(600) * 37 % 4000 - 2000
    paths = [capture(tmp_path, f"{k}.wfm", codes * (k + 1), "--ymult", "0.001") for k in range(2)]
    # parallel=True opens the files through dask.
    options = dict(engine="veltrane", combine="nested", concat_dim="capture", parallel=True, join="exact")
    with xarray.open_mfdataset(paths, **options) as ds:
        assert ds.volts.dims == ("capture", "time") and ds.volts.shape == (2, 600)
        waveforms = [veltrane.read(p) for p in paths]
        assert same_bits(ds.volts.values, np.stack([w.volts for w in waveforms]))
        assert same_bits(ds["time"].values, waveforms[0].time)
    # Another time base: the times are not aligned, and join="exact" says so.
    paths.append(capture(tmp_path, "slower.wfm", codes, "--ymult", "0.001", "--xincr", "2e-3"))
    with pytest.raises(ValueError, match="exact"):
        xarray.open_mfdataset(paths, **options)


@pytest.mark.skipif("h5" not in veltrane.KINDS, reason="a build without HDF5 has no h5 kind")
def test_open_dataset_is_the_dataset_of_the_h5_output(inputs, tmp_path):
    for path in inputs:
        h5 = tmp_path / (path.name + ".h5")
        run(VELTRANE, "convert", "-q", "-f", "-t", "h5", "-o", h5, path)
        for mask_and_scale in (True, False):
            ours = xarray.open_dataset(path, engine="veltrane", mask_and_scale=mask_and_scale)
            with xarray.open_dataset(h5, engine="h5netcdf", mask_and_scale=mask_and_scale) as written:
                xarray.testing.assert_identical(ours, written.load())
