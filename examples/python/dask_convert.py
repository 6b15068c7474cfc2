#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Converts every capture of a folder tree on a Dask cluster, into the
# outputs that `veltrane convert -r TREE -o OUT/` writes, and describes
# every capture in OUT/index.csv (one row each: input, output, outcome,
# reason, then the members of veltrane.info, nested ones flattened).
#
#   python3 dask_convert.py TREE OUT [--to KIND] [-f] [--scheduler ADDRESS | --workers N]
#
# Without --scheduler the work runs on a LocalCluster of worker processes
# on this machine; with it, on the workers of that scheduler, which need
# the veltrane module themselves. The tree is walked here by the module,
# as the program walks it, and its captures are sent to the workers in
# tasks of many files each (see batches()). Exit status 0 when no file
# failed, 1 otherwise, 2 for a usage error.
import argparse
import math
import os
import sys

import pandas as pd
from distributed import Client, LocalCluster, as_completed

import veltrane

# What a task takes at most: it is given files in the walk's order until
# the next would pass either figure.
TASK_BYTES = 64 << 20
TASK_FILES = 256
# Tasks a worker thread is given at least, where the tree has that many
# output names: a small tree still spreads over the cluster.
TASKS_PER_THREAD = 4

def walk(tree, out, kind):
    """The captures of tree that `veltrane convert -r TREE -o OUT/ --to
    KIND` converts, in its order, as veltrane.walk finds them. Yields
    (path, folder below tree, size, failure), failure "" or why the entry
    cannot be read."""
    for found in veltrane.walk([tree], output_dir=out, to=kind):
        if found.failure is not None:
            yield found.path, "", 0, found.failure
            continue
        try:
            size = os.stat(found.path).st_size
        except OSError:
            size = 0  # gone since: its conversion says why
        yield found.path, found.folder, size, ""


def batches(captures, threads):
    """The captures in tasks. The captures of one folder whose names differ
    only in the extension (which write the same output) stay in one task,
    in the walk's order, so that the later ones fail as the program fails
    them. A task takes such groups in the walk's order up to TASK_BYTES
    or TASK_FILES, or less where the tree holds fewer than
    TASKS_PER_THREAD tasks a thread of that size."""
    groups = {}
    for number, (path, below, size, failure) in enumerate(captures):
        if failure:
            continue
        stem = os.path.basename(path)[:-4].lower()
        groups.setdefault((below, stem), []).append((number, path, size))
    total = sum(size for group in groups.values() for _, _, size in group)
    most_bytes = min(TASK_BYTES, max(1, math.ceil(total / (TASKS_PER_THREAD * max(1, threads)))))
    tasks, task, task_bytes, task_files = [], [], 0, 0
    for (below, _), group in groups.items():
        size = sum(s for _, _, s in group)
        if task and (task_bytes + size > most_bytes or task_files + len(group) > TASK_FILES):
            tasks.append(task)
            task, task_bytes, task_files = [], 0, 0
        task.append((below, [(number, path) for number, path, _ in group]))
        task_bytes += size
        task_files += len(group)
    if task:
        tasks.append(task)
    return tasks


def flattened(info):
    """The members of an info dict, nested ones as "outer.inner"; its
    "input" is the row's own."""
    members = {}
    for name, value in info.items():
        if name == "input":
            continue
        if isinstance(value, dict):
            for inner, v in value.items():
                members[f"{name}.{inner}"] = v
        else:
            members[name] = value
    return members


def reason_of(error):
    if error is None:
        return ""
    return getattr(error, "reason", None) or getattr(error, "strerror", None) or str(error)


def convert_task(task, kind, out, force):
    """Converts the captures of a task with veltrane.convert_many, one call
    for each of its groups of a folder, and describes each with
    veltrane.info. Returns a row for each capture, with its number."""
    rows = []
    for below, group in task:
        paths = [path for _, path in group]
        outcomes = veltrane.convert_many(paths, kind, os.path.join(out, below, ""), jobs=1, force=force)
        for (number, path), outcome in zip(group, outcomes):
            row = {
                "input": path,
                "output": "" if outcome.output is None else os.fspath(outcome.output),
                "outcome": outcome.status,
                "reason": "exists" if outcome.status == "skipped" else reason_of(outcome.error),
            }
            try:
                row.update(flattened(veltrane.info(path)))
            except (OSError, veltrane.FormatError):
                pass  # the conversion's failure says why
            rows.append((number, row))
    return rows


def module_on_worker():
    """The module that a worker imports, or why it cannot."""
    try:
        import veltrane as module
    except ImportError as e:
        return str(e)
    return f"veltrane {module.__version__}"


def merged_columns(rows):
    """The columns of every row, each row's in its own order: a member that
    only some captures have (the extended form's, a checksum) where those
    captures give it."""
    columns = []
    for row in dict.fromkeys(tuple(row) for row in rows):  # each order once
        at = 0
        for name in row:
            if name in columns:
                at = columns.index(name) + 1
            else:
                columns.insert(at, name)
                at += 1
    return columns


def write_index(rows, path):
    """Writes the rows into the CSV file at path, with pandas; returns the
    table."""
    columns = merged_columns(rows) if rows else ["input", "output", "outcome", "reason"]
    # As objects, so that a whole number stays one where another row has none.
    table = pd.DataFrame(rows, columns=columns, dtype=object)
    table.to_csv(path, index=False, errors="surrogateescape")
    return table


def arguments():
    parser = argparse.ArgumentParser(
        description="Convert every capture of TREE into OUT on a Dask cluster, as `veltrane convert -r TREE "
        "-o OUT/` does, and describe each in OUT/index.csv.")
    parser.add_argument("tree", metavar="TREE", help="the folder walked")
    parser.add_argument("out", metavar="OUT", help="the folder that receives the outputs and index.csv")
    parser.add_argument("-t", "--to", default="csv", choices=veltrane.KINDS, metavar="KIND",
                        help="the kind of the outputs: " + ", ".join(veltrane.KINDS) + " (default: csv)")
    parser.add_argument("-f", "--force", action="store_true", help="replace existing outputs")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="the scheduler whose workers convert (tcp://HOST:8786); default: a local cluster")
    where.add_argument("--workers", type=int, metavar="N",
                       help="the local cluster's worker processes, of a thread each (default: one a processor)")
    args = parser.parse_args()
    if not os.path.isdir(args.tree):
        parser.error(f"TREE: not a folder: {args.tree}")
    if os.path.exists(args.out) and not os.path.isdir(args.out):
        parser.error(f"OUT: {args.out} is a file, not a folder")
    if args.workers is not None and args.workers < 1:
        parser.error("--workers: at least 1")
    return args


def workers_unfit(client, args):
    """0 when the workers that have come can convert the tree, else the
    exit status, once each that cannot is named: 2 for relative names that
    a worker would take from another working folder, 1 for a worker
    without the example's own module."""
    me = os.path.basename(sys.argv[0])
    if args.scheduler and not (os.path.isabs(args.tree) and os.path.isabs(args.out)):
        elsewhere = sorted(w for w, folder in client.run(os.getcwd).items() if folder != os.getcwd())
        if elsewhere:
            print(f"{me}: the workers {', '.join(elsewhere)} work in another folder: "
                  "give TREE and OUT as absolute paths", file=sys.stderr)
            return 2
    ours = f"veltrane {veltrane.__version__}"
    unfit = {w: found for w, found in client.run(module_on_worker).items() if found != ours}
    for w, found in sorted(unfit.items()):
        print(f"{me}: the worker {w} has {found}, not {ours}", file=sys.stderr)
    return 1 if unfit else 0


def run(client, args):
    status = workers_unfit(client, args)
    if status:
        return status
    captures = list(walk(args.tree, args.out, args.to))
    os.makedirs(args.out, exist_ok=True)
    threads = sum(client.nthreads().values())
    rows = {}
    for number, (path, _, _, failure) in enumerate(captures):
        if failure:
            rows[number] = {"input": path, "output": "", "outcome": "failed", "reason": failure}
    tasks = batches(captures, threads)
    futures = client.map(convert_task, tasks, kind=args.to, out=args.out, force=args.force, pure=False)
    task_of = dict(zip(futures, tasks))
    for future in as_completed(futures):
        if future.status == "finished":
            rows.update(future.result())
        else:
            # A task that did not end (the workers died under it, the
            # scheduler lost it): each of its files failed, for that reason.
            try:
                error = future.exception()
            except Exception as e:  # cancelled: the scheduler lost it
                error = e
            reason = str(error) or type(error).__name__
            for below, group in task_of[future]:
                for number, path in group:
                    rows[number] = {"input": path, "output": "", "outcome": "failed", "reason": reason}
    ordered = [rows[number] for number in sorted(rows)]
    table = write_index(ordered, os.path.join(args.out, "index.csv"))
    counts = table["outcome"].value_counts()
    print(", ".join(f"{counts.get(w, 0)} {w}" for w in ("converted", "skipped", "failed")))
    for row in ordered:
        if row["outcome"] == "failed":
            print(f"{row['input']}: {row['reason']}", file=sys.stderr)
    return 1 if counts.get("failed", 0) else 0


def main():
    args = arguments()
    if args.scheduler:
        try:
            client = Client(args.scheduler)
        except OSError as e:
            sys.exit(f"{os.path.basename(sys.argv[0])}: no scheduler at {args.scheduler}: {e}")
        with client:
            return run(client, args)
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        return run(client, args)


if __name__ == "__main__":
    sys.exit(main())
