#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# examples/python/dask_convert.py against a real Dask scheduler and two
# workers on this machine: starts `dask scheduler` on 127.0.0.1 at a port
# the system picks (its address read from the file it writes), two
# `dask worker ADDRESS` processes of one thread each that import the built
# module, converts a small tree with --scheduler ADDRESS, and checks that
# the outputs are those of `veltrane convert -r`, the exit status is the
# program's, index.csv has a row for each capture, and the tasks ran on
# both workers; then that relative names from another folder than the
# workers' are refused, and that a third worker, without the module, is
# named before anything is converted. Every process started is ended by
# its id, also when a check fails: asked to stop, then killed once a
# deadline passes.
#
#   tools/dask_check.py [BUILD]
#
# BUILD is the build folder with veltrane, wfmgen and python/ (default
# build/release). Exit status 0 when every check passes.
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLE = ROOT / "examples" / "python" / "dask_convert.py"
# Seconds each step may take, times the factor of builds that run slower.
DEADLINE = 300 * float(os.environ.get("VELTRANE_TEST_TIME_SCALE", "1"))


def fail(message, logs=()):
    for log in logs:
        print(f"--- {log.name}:\n{log.read_text(errors='replace')}", file=sys.stderr)
    sys.exit(f"dask_check: {message}")


def started(argv, log, env):
    with open(log, "wb") as out:
        return subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, env=env, cwd=log.parent)


def ended(process):
    """Asks process to stop, and kills it once the deadline has passed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def scheduler_address(path, scheduler, logs):
    """The address in the scheduler's file, once it is there whole, within
    the deadline."""
    until = time.monotonic() + DEADLINE
    while time.monotonic() < until:
        if scheduler.poll() is not None:
            fail(f"the scheduler ended with status {scheduler.returncode}", logs)
        try:
            return json.loads(path.read_text())["address"]
        except (FileNotFoundError, ValueError, KeyError):
            time.sleep(0.05)  # not written yet, or not whole yet
    fail(f"no scheduler file {path} within {DEADLINE:.0f} s", logs)


def files_below(folder):
    return {p.relative_to(folder): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def tree(folder, wfmgen):
    """Captures in two folders, more of them than the workers, one cut."""
    for kind, points, name in [
        ("short", 2000, "a/one.wfm"),
        ("extended", 1500, "a/two.wf1"),
        ("isf16", 1000, "a/three.isf"),
        ("short", 800, "b/four.wfm"),
        ("isf8", 600, "b/five.isf"),
        ("short", 900, "b/six.wfm"),
    ]:
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([wfmgen, kind, str(points), str(folder / name)], check=True, timeout=DEADLINE)
    whole = (folder / "b/six.wfm").read_bytes()
    (folder / "b/cut.wfm").write_bytes(whole[: len(whole) // 3])


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "release").resolve()
    veltrane, wfmgen = build / "veltrane", build / "wfmgen"
    for program in (veltrane, wfmgen):
        if not os.access(program, os.X_OK):
            fail(f"no program at {program} (build it first)")
    # Dask's own waits (a connection, a worker's start) under the same deadline.
    os.environ.update(DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT=f"{DEADLINE}s",
                      DASK_DISTRIBUTED__COMM__TIMEOUTS__TCP=f"{DEADLINE}s")
    env = dict(os.environ, PYTHONPATH=str(build / "python"), PYTHONDONTWRITEBYTECODE="1")
    sys.path.insert(0, str(build / "python"))
    from distributed import Client

    work = pathlib.Path(tempfile.mkdtemp(prefix="dask-check-"))
    processes = []
    try:
        scheduler_file = work / "scheduler.json"
        logs = [work / "scheduler.log", work / "worker-1.log", work / "worker-2.log"]
        processes.append(started(["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                  "--scheduler-file", str(scheduler_file)], logs[0], env))
        address = scheduler_address(scheduler_file, processes[0], logs)
        for n, log in enumerate(logs[1:], 1):
            processes.append(started(["dask", "worker", address, "--host", "127.0.0.1", "--nthreads", "1",
                                      "--no-nanny", "--no-dashboard", "--name", f"worker-{n}",
                                      "--local-directory", str(work / f"worker-{n}")], log, env))

        tree(work / "tree", str(wfmgen))
        with Client(address, timeout=DEADLINE) as client:
            client.wait_for_workers(2, timeout=DEADLINE)
            workers = set(client.scheduler_info()["workers"])
            client.get_task_stream()  # the scheduler records the tasks from now on
            run = subprocess.run([sys.executable, str(EXAMPLE), "tree", "out", "--scheduler", address],
                                 cwd=work, env=env, capture_output=True, text=True, timeout=DEADLINE)
            ran_on = {t["worker"] for t in client.get_task_stream() if t["key"].startswith("convert_task-")}
            # Relative names from another folder than the workers' are refused.
            (work / "elsewhere").mkdir()
            refused = subprocess.run([sys.executable, str(EXAMPLE), "../tree", "../other", "--scheduler", address],
                                     cwd=work / "elsewhere", env=env, capture_output=True, text=True,
                                     timeout=DEADLINE)
            # A worker without the module: named, and nothing converted.
            logs.append(work / "worker-3.log")
            processes.append(started(["dask", "worker", address, "--host", "127.0.0.1", "--nthreads", "1",
                                      "--no-nanny", "--no-dashboard", "--name", "worker-3",
                                      "--local-directory", str(work / "worker-3")], logs[-1],
                                     {k: v for k, v in env.items() if k != "PYTHONPATH"}))
            client.wait_for_workers(3, timeout=DEADLINE)
            unfit = subprocess.run([sys.executable, str(EXAMPLE), "tree", "unfit", "--scheduler", address],
                                   cwd=work, env=env, capture_output=True, text=True, timeout=DEADLINE)
        cli = subprocess.run([str(veltrane), "convert", "-q", "-r", "tree", "-o", "cli/", "--to", "csv"],
                             cwd=work, capture_output=True, text=True, timeout=DEADLINE)

        if run.returncode != 1 or cli.returncode != 1:
            fail(f"exit status {run.returncode}, veltrane convert's {cli.returncode}, not 1 for the cut file:\n"
                 f"{run.stdout}{run.stderr}", logs)
        got = files_below(work / "out")
        index = got.pop(pathlib.Path("index.csv"), b"").decode()
        if got != files_below(work / "cli"):
            fail("the outputs differ from veltrane convert -r's:\n" + "\n".join(sorted(map(str, got))))
        rows = index.splitlines()[1:]
        if len(rows) != 7 or sum(",failed," in row for row in rows) != 1:
            fail(f"index.csv does not describe the 7 captures, one failed:\n{index}")
        if ran_on != workers or len(workers) != 2:
            fail(f"the tasks ran on {sorted(ran_on)}, not on both workers {sorted(workers)}", logs)
        if refused.returncode != 2 or "give TREE and OUT as absolute paths" not in refused.stderr \
                or (work / "other").exists():
            fail(f"relative names from another folder: status {refused.returncode}\n{refused.stderr}")
        if unfit.returncode != 1 or "No module named 'veltrane'" not in unfit.stderr or (work / "unfit").exists():
            fail(f"a worker without the module: status {unfit.returncode}\n{unfit.stderr}", logs)
        print(f"dask_check: 7 captures on {address}, tasks on {len(ran_on)} workers: outputs as veltrane convert -r's")
    finally:
        for process in reversed(processes):
            ended(process)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
