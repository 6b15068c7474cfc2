# SPDX-License-Identifier: Apache-2.0
# examples/python/dask_convert.py on a local Dask cluster of two worker
# processes: its outputs against those of `veltrane convert -r` of the same
# tree, byte for byte, its index.csv (read with pandas) against the
# outcomes and veltrane.info, a second run's skipped rows, the exit status
# and a usage error.
import os
import pathlib
import subprocess
import sys

import pandas as pd
import pytest

import veltrane

VELTRANE = os.environ["VELTRANE_BIN"]
WFMGEN = os.environ["WFMGEN_BIN"]
EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python" / "dask_convert.py"
# Seconds a run may take: a cluster's start and end, on a busy machine.
DEADLINE = 600 * float(os.environ.get("VELTRANE_TEST_TIME_SCALE", "1"))


# Dask's own waits (a connection, a worker's start) under the same deadline.
ENV = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT=f"{DEADLINE}s",
           DASK_DISTRIBUTED__COMM__TIMEOUTS__TCP=f"{DEADLINE}s")


def run(*args, cwd):
    return subprocess.run([str(a) for a in args], cwd=cwd, env=ENV, capture_output=True, text=True,
                          timeout=DEADLINE)


def example(*args, cwd):
    return run(sys.executable, EXAMPLE, *args, cwd=cwd)


@pytest.fixture
def tree(tmp_path):
    """A tree of captures: two that write the same output, one in a folder
    below a folder, a cut one, hidden names, a link to a capture and one to
    a folder, a file that is no capture."""
    root = tmp_path / "tree"
    for kind, points, name in [
        ("short", 300, "a.wfm"),
        ("isf16", 200, "a.isf"),
        ("extended", 250, "runs/b.WF1"),
        ("isf8", 120, "runs/deep/c.isf"),
        ("short", 500, "runs/whole.wfm"),
        ("short", 40, ".hidden/h.wfm"),
        ("short", 40, "._d.wfm"),
    ]:
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([WFMGEN, kind, str(points), str(root / name)], check=True, timeout=DEADLINE)
    whole = (root / "runs/whole.wfm").read_bytes()
    (root / "runs/cut.wfm").write_bytes(whole[: len(whole) // 2])
    (root / "runs/link.wfm").symlink_to("whole.wfm")
    (root / "folder.wfm").symlink_to("runs")
    (root / "notes.txt").write_text("not a capture\n")
    return root


def files_below(folder):
    return {p.relative_to(folder): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def folders_below(folder):
    return {p.relative_to(folder) for p in folder.rglob("*") if p.is_dir()}


def assert_outputs_equal(out, cli):
    assert folders_below(out) == folders_below(cli)
    got = files_below(out)
    assert got.pop(pathlib.Path("index.csv"))
    assert got == files_below(cli)


def index(out):
    return pd.read_csv(out / "index.csv", keep_default_na=False, dtype=str)


# Each capture's row, in the walk's order: input, output, outcome, reason.
FIRST_RUN = [
    ("tree/a.isf", "out/a.csv", "converted", ""),
    ("tree/a.wfm", "out/a.csv", "failed", "also the output of tree/a.isf"),
    ("tree/runs/b.WF1", "out/runs/b.csv", "converted", ""),
    ("tree/runs/cut.wfm", "out/runs/cut.csv", "failed", "the file ends after 214 of 500 samples"),
    ("tree/runs/deep/c.isf", "out/runs/deep/c.csv", "converted", ""),
    ("tree/runs/link.wfm", "out/runs/link.csv", "converted", ""),
    ("tree/runs/whole.wfm", "out/runs/whole.csv", "converted", ""),
]


def test_outputs_equal_the_programs_and_index_describes_each(tree, tmp_path):
    first = example("tree", "out", "--workers", "2", cwd=tmp_path)
    assert first.returncode == 1, first.stderr
    assert first.stdout == "5 converted, 0 skipped, 2 failed\n"
    cli = run(VELTRANE, "convert", "-q", "-r", "tree", "-o", "cli/", "--to", "csv", cwd=tmp_path)
    assert cli.returncode == 1, cli.stderr
    assert_outputs_equal(tmp_path / "out", tmp_path / "cli")

    table = index(tmp_path / "out")
    assert [tuple(r) for r in table[["input", "output", "outcome", "reason"]].itertuples(index=False)] == FIRST_RUN
    # After the four: info's members in info's order, nested ones as
    # "outer.inner", an extended form's own members where it gives them.
    extended = veltrane.info(tree / "runs/b.WF1")
    flat = []
    for name, value in extended.items():
        if name != "input":
            flat += [f"{name}.{inner}" for inner in value] if isinstance(value, dict) else [name]
    assert list(table.columns) == ["input", "output", "outcome", "reason"] + flat
    b = table.set_index("input").loc["tree/runs/b.WF1"]
    assert b["points"] == "250"
    assert b["summary"] == extended["summary"]
    assert b["checksum.match"] == "True"
    assert b["acqMode.name"] == extended["acqMode"]["name"]
    assert float(b["sampleRate"]) == extended["sampleRate"]
    isf = table.set_index("input").loc["tree/a.isf"]
    assert isf["checksum.match"] == "" and isf["acqLength"] == ""  # members ISF does not have
    assert table.set_index("input").loc["tree/runs/cut.wfm", "points"] == ""  # info fails as convert did

    # Again: every output kept, the failures fail again.
    second = example("tree", "out", "--workers", "2", cwd=tmp_path)
    assert second.returncode == 1, second.stderr
    assert_outputs_equal(tmp_path / "out", tmp_path / "cli")
    again = index(tmp_path / "out")
    expected = [(i, o, "skipped", "exists") if what == "converted" else (i, o, what, why)
                for i, o, what, why in FIRST_RUN]
    assert [tuple(r) for r in again[["input", "output", "outcome", "reason"]].itertuples(index=False)] == expected

    # And with -f, every output written again.
    (tmp_path / "out/runs/b.csv").write_text("old\n")
    forced = example("tree", "out", "-f", "--workers", "2", cwd=tmp_path)
    assert forced.returncode == 1, forced.stderr
    assert_outputs_equal(tmp_path / "out", tmp_path / "cli")
    table = index(tmp_path / "out")
    assert [tuple(r) for r in table[["input", "output", "outcome", "reason"]].itertuples(index=False)] == FIRST_RUN


# Outputs that are captures themselves, into the tree or a folder in it:
# the walk leaves out the output folder, and, where that is the tree, the
# files of the outputs' kind; a second run walks what the first made.
@pytest.mark.parametrize("out, inputs", [
    ("tree", ["a.wfm", "runs/b.WF1", "runs/link.wfm", "runs/whole.wfm"]),
    ("tree/isf", ["a.isf", "a.wfm", "runs/b.WF1", "runs/deep/c.isf", "runs/link.wfm", "runs/whole.wfm"]),
])
def test_outputs_within_the_tree(tree, tmp_path, out, inputs):
    (tree / "runs/cut.wfm").unlink()
    subprocess.run(["cp", "-a", str(tree), str(tmp_path / "cli")], check=True, timeout=DEADLINE)
    cli_out = "cli" + out[len("tree"):]
    for _ in range(2):
        done = example("tree", out, "--to", "isf", "--workers", "2", cwd=tmp_path)
        cli = run(VELTRANE, "convert", "-q", "-r", "cli", "-o", cli_out + "/", "--to", "isf", cwd=tmp_path)
        assert done.returncode == cli.returncode, done.stderr + cli.stderr
        table = index(tmp_path / out)
        assert list(table["input"]) == ["tree/" + name for name in inputs]
        (tmp_path / out / "index.csv").rename(tmp_path / "index.csv")
        assert files_below(tree) == files_below(tmp_path / "cli")
        (tmp_path / "index.csv").rename(tmp_path / out / "index.csv")
    assert set(table["outcome"]) <= {"skipped", "failed"}


@pytest.mark.parametrize("args, message", [
    (["tree", "out", "--to", "pdf"], "argument -t/--to: invalid choice: 'pdf'"),
    (["tree"], "the following arguments are required: OUT"),
    (["tree", "out", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"], "not allowed with argument"),
    (["missing", "out"], "TREE: not a folder: missing"),
])
def test_usage_errors(tree, tmp_path, args, message):
    done = example(*args, cwd=tmp_path)
    assert done.returncode == 2
    assert message in done.stderr
    assert done.stderr.startswith("usage: ")
    assert not (tmp_path / "out").exists()
