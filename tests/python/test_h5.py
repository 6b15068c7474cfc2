# SPDX-License-Identifier: Apache-2.0
# The module's kind h5 (a build with the HDF5 library): veltrane.convert
# and veltrane.convert_many write the bytes that `veltrane convert -t h5`
# writes, for each form of input, and h5py reads them as HDF5.
import os
import subprocess

import pytest

import veltrane

VELTRANE = os.environ["VELTRANE_BIN"]
WFMGEN = os.environ["WFMGEN_BIN"]
DEADLINE = 120 * float(os.environ.get("VELTRANE_TEST_TIME_SCALE", "1"))

pytestmark = pytest.mark.skipif(os.environ.get("VELTRANE_H5_BUILT") != "1", reason="a build without HDF5")


def run(*args):
    subprocess.run([str(a) for a in args], check=True, capture_output=True, timeout=DEADLINE)


@pytest.mark.parametrize("form, points, name", [("short", 140001, "long.wfm"), ("extended", 777, "burst.wf1"),
                                                 ("isf8", 300, "eight.isf"), ("isf16", 0, "none.isf")])
def test_the_module_writes_the_programs_file(tmp_path, form, points, name):
    path = tmp_path / name
    run(WFMGEN, form, points, path)
    run(VELTRANE, "convert", "-q", "-t", "h5", "-o", tmp_path / "program.h5", path)
    veltrane.convert(path, "h5", tmp_path / "module.h5")
    written = (tmp_path / "program.h5").read_bytes()
    assert (tmp_path / "module.h5").read_bytes() == written
    assert written.startswith(b"\x89HDF\r\n\x1a\n")
    veltrane.convert_many([path], "h5", tmp_path / "many")
    stem = name.rsplit(".", 1)[0]
    assert (tmp_path / "many" / (stem + ".h5")).read_bytes() == written
    h5py = pytest.importorskip("h5py")
    with h5py.File(tmp_path / "module.h5", "r") as f:
        assert f["codes"].shape == (points,) and f["time"].attrs["units"] == b"s"
