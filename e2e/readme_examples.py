#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every shell example of the README as a reader would, in order, in one
fresh folder with the built program as `kalvory` on the PATH, and checks each
against the output the README shows after it.

An example is a ```sh block. It must end with status 0, unless the README
says otherwise in the block itself (`# exits with N`). The plain ``` block
right after it, when there is one, is its output; a second plain block
introduced by a line "and on standard error:" is the rest of it. The lines
shown must come out in that order (other lines may come between them); a
line "..." stands for lines left out, and a line ending in " ..." for one
that goes on. Numbers written with 12 or more significant digits (a CSV's
full-precision values) are compared to 1e-6 of their size, the last digits
of a fit being the floating point's, which builds differ in; every other text is compared whole.

The folder starts with what the examples name as the reader's own files:
`examples/` as shipped, `tables/` holding the example tables, `p01.txt`,
`spot-0417.txt`, and the logger's file that the README shows before it is
converted. HOME is the folder's own, so the history is a new one.

A few examples need what a test cannot have, and say so in SKIPPED; the rest
run.

Usage: readme_examples.py PROGRAM SOURCE_DIR WORK_FOLDER
"""

import os
import re
import shutil
import subprocess
import sys

# Examples that need another machine, named by a text only they hold.
SKIPPED = {
    "./run.sh": "builds and starts the program: the test suite itself",
    "scripts/fuzz.sh": "runs the fuzzers for minutes: the test suite's own",
    "parallel -S": "fits on other hosts over ssh",
    "postgresql://": "needs a PostgreSQL server on the lab's network",
    "certificate sensor:foil-17": "needs that sensor's history and a lab profile: e2e.certificate "
                                  "makes certificates of each kind",
}

# The Slurm job runs as its array's task 1 would, which takes the first table.
SLURM = {"SLURM_ARRAY_TASK_ID": "1", "SLURM_CPUS_PER_TASK": "2"}

def blocks(readme):
    """The fenced blocks: (info, text, first line number, text before it)."""
    found = []
    lines = readme.split("\n")
    k = 0
    before = []
    while k < len(lines):
        line = lines[k]
        if line.startswith("```"):
            info = line[3:].strip()
            body = []
            start = k + 1
            k += 1
            while k < len(lines) and not lines[k].startswith("```"):
                body.append(lines[k])
                k += 1
            found.append((info, "\n".join(body), start, "\n".join(before).strip()))
            before = []
        else:
            before.append(line)
        k += 1
    return found


def significant(token):
    return len(re.sub(r"[-.]|e.*$", "", token).lstrip("0"))


def same_line(shown, actual):
    if shown.endswith(" ..."):
        return actual.startswith(shown[:-4])
    if shown == actual:
        return True
    # Full-precision numbers to 1e-6 of their size; the rest whole.
    shown_parts = re.split(r"(-?[\d.]+(?:e[-+]?\d+)?)", shown)
    actual_parts = re.split(r"(-?[\d.]+(?:e[-+]?\d+)?)", actual)
    if len(shown_parts) != len(actual_parts):
        return False
    for k, (a, b) in enumerate(zip(shown_parts, actual_parts)):
        if k % 2 == 0:
            if a != b:
                return False
            continue
        if a == b:
            continue
        if significant(a) < 12:
            return False
        try:
            if abs(float(a) - float(b)) > 1e-6 * abs(float(a)):
                return False
        except ValueError:
            return False
    return True


def check_output(shown, actual, where):
    """The shown lines, in order, among the actual ones."""
    lines = actual.split("\n")
    at = 0
    for wanted in shown.split("\n"):
        if wanted.strip() in ("", "..."):
            continue
        while at < len(lines) and not same_line(wanted, lines[at]):
            at += 1
        if at == len(lines):
            sys.exit(f"readme: the example at line {where} does not print\n  {wanted}\n"
                     f"in its output:\n{actual}")
        at += 1


def prepare(source, folder, readme_blocks):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(os.path.join(folder, "home"))
    shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"))
    os.makedirs(os.path.join(folder, "tables"))
    for name in sorted(os.listdir(os.path.join(source, "examples"))):
        if name.endswith(".txt"):
            shutil.copy(os.path.join(source, "examples", name), os.path.join(folder, "tables"))
    shutil.copy(os.path.join(source, "examples", "p01.txt"), folder)
    shutil.copy(os.path.join(source, "examples", "p02.txt"), os.path.join(folder, "spot-0417.txt"))
    logs = [text for info, text, _, _ in readme_blocks
            if info == "" and text.startswith("Plot Title: Deployment 7")]
    if len(logs) != 1:
        sys.exit("readme: the logger's file deployment-7.csv is not shown once")
    with open(os.path.join(folder, "deployment-7.csv"), "w", encoding="utf-8") as log:
        log.write(logs[0] + "\n")


def main():
    program, source, work = sys.argv[1:4]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    found = blocks(readme)
    folder = os.path.join(work, "reader")
    prepare(source, folder, found)
    bin_folder = os.path.join(work, "bin")
    os.makedirs(bin_folder, exist_ok=True)
    link = os.path.join(bin_folder, "kalvory")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.abspath(program), link)
    environment = {
        "PATH": bin_folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(folder, "home"),
        "LANG": "C.UTF-8",
        "TZ": "UTC",
    }
    ran = 0
    for k, (info, text, line, _) in enumerate(found):
        if info != "sh":
            continue
        skip = [why for mark, why in SKIPPED.items() if mark in text]
        if skip:
            print(f"readme: line {line}: not run: {skip[0]}")
            continue
        run_environment = dict(environment)
        if "#SBATCH" in text:
            run_environment.update(SLURM)
        expected_status = 0
        status_mark = re.search(r"# exits with (\d+)", text)
        if status_mark:
            expected_status = int(status_mark.group(1))
        result = subprocess.run(["bash", "-c", "set -o pipefail\n" + text], cwd=folder,
                                env=run_environment, capture_output=True, text=True, timeout=120)
        output = result.stdout + result.stderr
        if result.returncode != expected_status:
            sys.exit(f"readme: the example at line {line} exits with {result.returncode}, "
                     f"not {expected_status}:\n{text}\n{output}")
        # Its output: the plain block after it, and a second one after "and on
        # standard error:".
        shown = []
        if k + 1 < len(found) and found[k + 1][0] == "" and found[k + 1][3] == "":
            shown.append(found[k + 1][1])
            if (k + 2 < len(found) and found[k + 2][0] == "" and
                    found[k + 2][3].endswith("on standard error:")):
                shown.append(found[k + 2][1])
        for block in shown:
            check_output(block, output, line)
        ran += 1
        print(f"readme: line {line}: ran" + (", output as shown" if shown else ""))
    if ran < 10:
        sys.exit(f"readme: only {ran} examples ran; the README's blocks were not found")


if __name__ == "__main__":
    main()
