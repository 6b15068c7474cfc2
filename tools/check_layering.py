#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# The layering of the program's code, checked over the #include lines of its
# sources. Every source file belongs to one part (the longest prefix below
# that its path begins with); an #include "..." of a file in a part that its
# own part may not use is an error. Data flows one way:
#
#     command lines        src/cli/
#     faces                src/api/, include/veltrane/, python/
#         |
#     pipeline             the driver, the batch and the plan (in src/core/)
#       /     \
#   readers   writers      src/readers/  |  src/writers/
#       \     /
#     base                 conversion state, status, settings, output file
#     header               header record, byte order, code tables
#     platform             system calls; includes nothing of the program
#
# A file of src/core/ must be named in PARTS: a new one is placed in the
# pipeline or the base on purpose, not by default.
#
#   tools/check_layering.py [ROOT]
#
# Prints each include that breaks a rule, and every file of src/core/ that
# is in no part; exits 1 when there is one.
import os
import re
import sys

# Path prefixes (relative to the root) of each part; the longest match wins.
PARTS = {
    "cli": ["src/cli/"],
    "faces": ["src/api/", "include/veltrane/", "python/"],
    "pipeline": [
        "src/core/file_conversion.",
        "src/core/waveform_calls.",
        "src/core/record_driver.",
        "src/core/merged_source.",
        "src/core/input_walk.",
        "src/core/batch_plan.",
        "src/core/job_pool.",
        "src/core/kind_plan.",
        "src/core/measurement.",
    ],
    "readers": ["src/readers/"],
    "writers": ["src/writers/"],
    "base": [
        "src/core/conversion.",
        "src/core/status.",
        "src/core/settings.",
        "src/core/naming.",
        "src/core/output_file.",
        "src/core/failure_reason.",
        "src/core/streams.",
        "src/core/sample_source.",
    ],
    "header": ["src/header/"],
    "platform": ["src/platform/"],
}

# The parts each part may include besides its own.
MAY_USE = {
    "cli": {"faces", "pipeline", "readers", "writers", "base", "header", "platform"},
    "faces": {"pipeline", "readers", "writers", "base", "header", "platform"},
    "pipeline": {"readers", "writers", "base", "header", "platform"},
    "readers": {"base", "header", "platform"},
    "writers": {"base", "header", "platform"},
    "base": {"header", "platform"},
    "header": {"platform"},
    "platform": set(),
}

# Why a part may not use another, where it is not plain layering.
REASONS = {
    ("readers", "writers"): "a reader decodes; the driver picks and runs the writer",
    ("readers", "pipeline"): "a reader never calls back up into the driver",
    ("faces", "cli"): "the library and the module never reach into a command line",
    ("platform", "base"): "the platform layer knows nothing of the program",
}

SOURCE_DIRS = ["src", "include", "python"]
SOURCE_SUFFIXES = (".h", ".cpp", ".hpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def part_of(path):
    best, best_length = None, -1
    for part, prefixes in PARTS.items():
        for prefix in prefixes:
            if path.startswith(prefix) and len(prefix) > best_length:
                best, best_length = part, len(prefix)
    return best


def included_path(root, including, name):
    # Includes are written from src/ ("core/status.h"), from include/
    # ("veltrane/veltrane.h") or beside the including file.
    for base in ("src", "include", os.path.dirname(including)):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, file_name), root).replace(os.sep, "/")
                part = part_of(path)
                if part is None:
                    if path.startswith("src/core/"):
                        problems.append(f"{path}: in no part (name it in PARTS of tools/check_layering.py)")
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_path(root, path, match.group(1))
                        if target is None:
                            continue  # a generated header, or one of another project
                        used = part_of(target)
                        if used is None or used == part or used in MAY_USE[part]:
                            continue
                        reason = REASONS.get((part, used), "layering")
                        problems.append(f"{path}:{number}: includes {target} ({part} -> {used}: {reason})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} break(s) of the layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
