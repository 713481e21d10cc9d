#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a test source under src/ is built by no CMakeLists.txt.

A test file that a merge drops from its folder's list of sources is never
compiled again, and its cases stop guarding anything without a word.
"""
import pathlib
import sys


def main(source_root: str) -> int:
    root = pathlib.Path(source_root)
    listed = "\n".join(p.read_text(encoding="utf-8") for p in root.rglob("CMakeLists.txt"))
    orphans = sorted(str(t.relative_to(root)) for t in root.rglob("*_test.cpp")
                     if t.name not in listed)
    for orphan in orphans:
        print(f"{orphan}: no CMakeLists.txt builds this test source", file=sys.stderr)
    return 1 if orphans else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
