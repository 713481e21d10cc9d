#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process times of the command line, side by side with /bin/true.

A script that calls the program once per table or per value pays its start-up
every time, so the figure that matters is the whole process: from spawning it
to reaping it, dynamic loading and static initialisation included. The rows:
--version (start-up alone), --read of one value, --fit of a table, `history
list` of a small SQLite history and --convert of a short log. Every
command runs in turn, round after round (true, A, B, ..., true, A, B, ...), so
that a drift of the shared machine's speed touches all of them alike; each
row gives the median, minimum and maximum wall time and the median of the
round-by-round ratios to /bin/true.

  --vs OTHER     also time another build of the program (say, an older one)
  --preload LIB  also time --version with LIB preloaded: what linking a library
                 would add to every call (e.g. libQt6Sql.so.6 against
                 libsqlite3.so.0); may be given more than once

Usage: whole_process.py PROGRAM [--runs N] [--vs OTHER] [--preload LIB]...
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "p01.txt"


def time_once(argv, env):
    """The wall time of one run in seconds, its output thrown away."""
    with open(os.devnull, "wb") as devnull:
        actions = [(os.POSIX_SPAWN_DUP2, devnull.fileno(), 1),
                   (os.POSIX_SPAWN_DUP2, devnull.fileno(), 2)]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        _, status, _ = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with {os.waitstatus_to_exitcode(status)}")
    return elapsed


# A logger's file of a few rows, in UTC.
LOG = "time,raw\n" + "".join(f"2024-03-05T14:{minute:02}:00Z,{1.0 + minute / 20}\n"
                              for minute in range(12))


def prepare(program, work):
    """The calibration file, a history of three calibrations and a log, made by the
    program itself in `work`; returns their paths."""
    calibration = os.path.join(work, "cal.json")
    history = os.path.join(work, "history.sqlite")
    log = os.path.join(work, "log.csv")
    quiet = {"check": True, "stdout": subprocess.DEVNULL}
    for number, table in enumerate(["p01", "p02", "p03"]):
        path = os.path.join(work, f"{table}.json")
        subprocess.run([program, "--fit", str(EXAMPLE.with_name(f"{table}.txt")),
                        "--calibration", path], **quiet)
        subprocess.run([program, "history", "add", path, "--sensor", "S1", "--history", history,
                        "--at", f"2024-0{number + 1}-05T10:00:00Z"], **quiet)
    subprocess.run([program, "--fit", str(EXAMPLE), "--calibration", calibration], **quiet)
    pathlib.Path(log).write_text(LOG)
    return calibration, history, log


def commands(program, label, files, preloads):
    """(row name, argv, environment) of each command of one program."""
    calibration, history, log = files
    env = dict(os.environ)
    rows = [
        (f"{label} --version", [program, "--version"], env),
        (f"{label} --read CAL.json 1.0", [program, "--read", calibration, "1.0"], env),
        (f"{label} --fit p01.txt", [program, "--fit", str(EXAMPLE)], env),
        (f"{label} history list (SQLite)", [program, "history", "list", "--history", history],
         env),
        (f"{label} --convert (12 rows)", [program, "--convert", calibration, log], env),
    ]
    for lib in preloads:
        rows.append((f"{label} --version + {lib}", [program, "--version"],
                     dict(env, LD_PRELOAD=lib)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--vs")
    parser.add_argument("--preload", action="append", default=[])
    args = parser.parse_args()
    programs = [("A", os.path.abspath(args.program))]
    if args.vs:
        programs.append(("B", os.path.abspath(args.vs)))

    with tempfile.TemporaryDirectory() as work:
        files = prepare(programs[0][1], work)
        rows = [("/bin/true", ["/bin/true"], dict(os.environ))]
        for label, program in programs:
            rows += commands(program, label, files, args.preload)

        for _, argv, env in rows:  # one warm-up each: the page cache, not the disk
            time_once(argv, env)
        times = {name: [] for name, _, _ in rows}
        for _ in range(args.runs):
            for name, argv, env in rows:
                times[name].append(time_once(argv, env))

    baseline = times["/bin/true"]
    for label, program in programs:
        print(f"{label}: {program}")
    print(f"{args.runs} rounds; wall time in ms")
    print(f"{'command':44} {'median':>8} {'min':>8} {'max':>8} {'x true':>7}")
    for name, _, _ in rows:
        runs = times[name]
        ratio = statistics.median(t / b for t, b in zip(runs, baseline))
        print(f"{name:44} {statistics.median(runs) * 1e3:8.2f} {min(runs) * 1e3:8.2f} "
              f"{max(runs) * 1e3:8.2f} {ratio:7.2f}")


if __name__ == "__main__":
    main()
