#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the folders under src/ include only what their CMake files link.

Every folder under src/ with its own CMakeLists.txt is one room, also one
nested in another (src/history/sqlite/ is a room of its own beside
src/history/, and the files of the nested room are not its parent's). A line
#include "<other>/..." in one of its files is an edge to the room <other>, the
longest room whose path begins the included path, and the edge must be
declared: a library of the room (for test code, also a test target of the
room) must link a library defined in src/<other>/. The
reverse holds too: a library that links a library of another folder must
include something from that folder, so that no folder declares more than it
uses. The declared edges between folders must not form a cycle, and code
outside the tests must not include test doubles (files in a testing/ folder).
Test targets may link more than they include: their links are not checked.
The headers of the database clients (<sqlite3.h>, <libpq-fe.h>) may be
included only in a room that links the client's library, so that the clients
stay in the history's adapters.

Above all that, the libraries' links follow the direction of the design: the
table ALLOWED_USES below says which folders each folder uses, and a library may
link a library of a folder that its folder uses or that one of those uses in
turn (the layers beneath). A new direction is a reviewed line of the table;
every folder under src/ needs a line. Folders that are planned but not yet
written have their lines already, where the design puts them.

Production code is every source of a library or program that is not a test
(targets named *_tests, files in testing/ folders) and every header it
includes; all other files are test code.

Usage: check_include_edges.py SRC_FOLDER
Exit status: 0 when every edge is declared, 1 when one is not (each finding is
printed with the file and line that makes it), 2 when the tree cannot be read.
"""

import pathlib
import re
import sys

# folder -> the folders it uses directly. Every folder may use base; nothing
# uses window, cli or app.
ALLOWED_USES = {
    "base": set(),
    "data": {"base"},
    "buffers": {"base"},
    "fit": {"data", "base"},
    "plot": {"fit", "data", "base"},
    "report": {"fit", "data", "base"},
    "equation": {"base"},
    "calibration": {"buffers", "fit", "base"},
    "analysis": {"calibration", "fit", "data", "base"},
    "temperature": {"analysis", "buffers", "calibration", "base"},
    "recalibration": {"analysis", "temperature", "calibration", "fit", "base"},
    "history": {"calibration", "base"},
    # The database adapters, and the one place that picks one by location.
    "history/sqlite": {"history", "base"},
    "history/postgres": {"history", "base"},
    "history/location": {"history/sqlite", "history/postgres", "history", "base"},
    "logs": {"calibration", "base"},
    # What a certificate says; its PDF is drawn in the window's folder.
    "certificate": {"analysis", "calibration", "history", "base"},
    "cli": {"analysis", "buffers", "calibration", "certificate", "data", "equation", "fit",
            "history", "history/location", "logs", "plot", "recalibration", "report",
            "temperature", "base"},
    "window": {"analysis", "buffers", "calibration", "certificate", "data", "equation", "fit",
               "history", "history/location", "logs", "plot", "recalibration", "report",
               "temperature", "base"},
    "app": {"cli", "window", "base"},
}

CALL = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(([^()]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
# A client library's header, and the CMake target that must be linked to include it.
CLIENT_HEADERS = {"sqlite3.h": "SQLite::SQLite3", "libpq-fe.h": "PostgreSQL::PostgreSQL"}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}
LIBRARY_KINDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


class Target:
    def __init__(self, name, folder, kind, sources):
        self.name = name
        self.folder = folder
        self.kind = kind  # "library", "program" or "test"
        self.sources = sources  # paths relative to src/
        self.links = []


def calls(cmake_text):
    text = re.sub(r"#[^\n]*", "", cmake_text)
    for match in CALL.finditer(text):
        yield match.group(1).lower(), match.group(2).split()


def read_targets(src):
    targets = {}
    folders = sorted(p.parent.relative_to(src).as_posix() for p in src.rglob("CMakeLists.txt")
                     if p.parent != src)
    for folder in folders:
        for command, args in calls((src / folder / "CMakeLists.txt").read_text()):
            if not args:
                continue
            name = args[0]
            if command == "add_library":
                sources = [a for a in args[1:] if a not in LIBRARY_KINDS]
                targets[name] = Target(name, folder, "library", sources)
            elif command in ("add_executable", "qt_add_executable"):
                kind = "test" if name.endswith("_tests") else "program"
                targets[name] = Target(name, folder, kind, args[1:])
            elif command == "kalvory_add_test":
                sources, links, part = [], [], None
                for arg in args[1:]:
                    if arg in ("SOURCES", "LIBS", "LABELS"):
                        part = arg
                    elif part == "SOURCES":
                        sources.append(arg)
                    elif part == "LIBS":
                        links.append(arg)
                targets[name] = Target(name, folder, "test", sources)
                targets[name].links += links
            elif command == "target_link_libraries" and name in targets:
                targets[name].links += [a for a in args[1:] if a not in LINK_KEYWORDS]
        for target in targets.values():
            if target.folder == folder:
                target.sources = [f"{folder}/{s}" for s in target.sources
                                  if not s.startswith(f"{folder}/")]
    return folders, targets


def includes_of(src, path, pattern=INCLUDE):
    """The lines of a file's #include "..." (or of another pattern) as (line number, included
    path)."""
    text = (src / path).read_text(encoding="utf-8", errors="replace")
    for match in pattern.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def room_of(path, folders):
    """The room that holds a path relative to src/: the longest folder that begins it."""
    parts = pathlib.PurePosixPath(path).parts
    for end in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:end])
        if folder in folders:
            return folder
    return None


def in_testing_folder(path):
    return "testing" in pathlib.PurePosixPath(path).parts[:-1]


def production_files(src, targets):
    """The sources of libraries and programs and every header they include."""
    pending = [s for t in targets.values() if t.kind != "test" for s in t.sources
               if not in_testing_folder(s) and (src / s).is_file()]
    seen = set()
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        for _, included in includes_of(src, path):
            if (src / included).is_file():
                pending.append(included)
    return seen


def find_cycle(graph):
    """A cycle of the graph as the list of its nodes, first one repeated; or None."""
    state = {}

    def visit(node, trail):  # trail: the path from the start to node
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":  # nxt is on the trail
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt, trail + [nxt])
                if cycle:
                    return cycle
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node, [node])
            if cycle:
                return cycle
    return None


def beneath(uses, folder):
    """The folders that `folder` may use: those it uses and, in turn, theirs."""
    reached, pending = set(), list(uses.get(folder, ()))
    while pending:
        other = pending.pop()
        if other not in reached:
            reached.add(other)
            pending.extend(uses.get(other, ()))
    return reached


def check(src, uses=None):
    uses = ALLOWED_USES if uses is None else uses
    folders, targets = read_targets(src)
    folder_of = {t.name: t.folder for t in targets.values() if t.kind == "library"}
    production = production_files(src, targets)

    def linked_folders(folder, kinds):
        return {folder_of[link] for t in targets.values()
                if t.folder == folder and t.kind in kinds
                for link in t.links if link in folder_of}

    def linked_targets(folder, kinds):
        return {link for t in targets.values() if t.folder == folder and t.kind in kinds
                for link in t.links}

    findings = []
    used = {folder: set() for folder in folders}
    folder_set = set(folders)
    for folder in folders:
        library_links = linked_folders(folder, {"library", "program"})
        test_links = library_links | linked_folders(folder, {"test"})
        for path in sorted(p.relative_to(src).as_posix() for p in (src / folder).rglob("*")
                           if p.suffix in SOURCE_SUFFIXES):
            if room_of(path, folder_set) != folder:
                continue  # a file of a room nested in this one
            is_production = path in production
            for line, header in includes_of(src, path, SYSTEM_INCLUDE):
                client = CLIENT_HEADERS.get(header)
                kinds = {"library", "program"} if is_production else {"library", "program", "test"}
                if client and client not in linked_targets(folder, kinds):
                    findings.append(f"src/{path}:{line}: includes <{header}>, but "
                                    f"src/{folder}/CMakeLists.txt links no {client}")
            for line, included in includes_of(src, path):
                other = room_of(included, folder_set)
                if other is None:
                    continue
                if is_production and in_testing_folder(included):
                    findings.append(f"src/{path}:{line}: includes the test double "
                                    f'"{included}" outside the tests')
                if other == folder:
                    continue
                if is_production:
                    used[folder].add(other)
                allowed = library_links if is_production else test_links
                if other not in allowed:
                    libraries = ", ".join(sorted(n for n, f in folder_of.items() if f == other))
                    findings.append(
                        f'src/{path}:{line}: includes "{included}", but src/{folder}/'
                        f"CMakeLists.txt links no library of src/{other} ({libraries})")

    graph = {}
    for target in targets.values():
        if target.kind == "test":
            continue
        for link in target.links:
            other = folder_of.get(link)
            if other is None or other == target.folder:
                continue
            graph.setdefault(target.folder, set()).add(other)
            if target.folder in uses and other not in beneath(uses, target.folder):
                findings.append(f"src/{target.folder}/CMakeLists.txt: {target.name} links "
                                f"{link}, but {target.folder} may not use {other} "
                                f"(ALLOWED_USES in scripts/check_include_edges.py)")
            if other not in used[target.folder]:
                findings.append(f"src/{target.folder}/CMakeLists.txt: {target.name} links "
                                f"{link}, but nothing of src/{target.folder} includes a "
                                f"header of src/{other}")
    for folder in folders:
        if folder not in uses:
            findings.append(f"src/{folder}/ has no line in the table of the folders' uses "
                            f"(ALLOWED_USES in scripts/check_include_edges.py)")
    cycle = find_cycle(graph)
    if cycle:
        findings.append("the folders' links form a cycle: " + " -> ".join(cycle))
    return findings


def main(argv):
    if len(argv) != 2 or not pathlib.Path(argv[1]).is_dir():
        print("usage: check_include_edges.py SRC_FOLDER", file=sys.stderr)
        return 2
    try:
        findings = check(pathlib.Path(argv[1]))
    except OSError as error:
        print(f"cannot read the tree: {error}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} undeclared or unused edge(s) between the folders of src/")
        return 1
    print("every include between the folders of src/ is declared in their CMake files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
