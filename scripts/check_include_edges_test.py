#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tests of check_include_edges.py on small trees written for each case."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_include_edges  # noqa: E402

# Two folders: shell links core, as a front end links the core.
TREE = {
    "core/CMakeLists.txt": "add_library(demo_core STATIC calc.cpp)\n"
                           "add_library(demo_core_testing STATIC testing/fake.cpp)\n"
                           "target_link_libraries(demo_core_testing PUBLIC demo_core)\n"
                           "kalvory_add_test(demo_core_tests SOURCES calc_test.cpp\n"
                           "  LIBS demo_core demo_core_testing)\n",
    "core/calc.h": "#pragma once\n",
    "core/calc.cpp": '#include "core/calc.h"\n',
    "core/calc_test.cpp": '#include "core/calc.h"\n#include "core/testing/fake.h"\n',
    "core/testing/fake.h": '#pragma once\n#include "core/calc.h"\n',
    "core/testing/fake.cpp": '#include "core/testing/fake.h"\n',
    "shell/CMakeLists.txt": "add_library(demo_shell STATIC view.cpp)\n"
                            "# The shell shows what the core computes.\n"
                            "target_link_libraries(demo_shell PUBLIC demo_core)\n"
                            "kalvory_add_test(demo_shell_tests SOURCES view_test.cpp\n"
                            "  LIBS demo_shell demo_core_testing)\n",
    "shell/view.h": '#pragma once\n#include "core/calc.h"\n',
    "shell/view.cpp": '#include "shell/view.h"\n',
    "shell/view_test.cpp": '#include "shell/view.h"\n#include "core/testing/fake.h"\n',
}


# The demo tree's direction: the shell uses the core.
USES = {"core": set(), "shell": {"core"}}


def library(folder, name, links=(), sources=("a.cpp",)):
    """A folder's CMakeLists.txt with one library and what it links."""
    text = f"add_library({name} STATIC {' '.join(sources)})\n"
    if links:
        text += f"target_link_libraries({name} PUBLIC {' '.join(links)})\n"
    return {f"{folder}/CMakeLists.txt": text}


class CheckIncludeEdgesTest(unittest.TestCase):
    def findings(self, changes, tree=None, uses=None):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder)
            for path, text in {**(TREE if tree is None else tree), **changes}.items():
                if text is None:
                    continue
                (src / path).parent.mkdir(parents=True, exist_ok=True)
                (src / path).write_text(text)
            return check_include_edges.check(src, USES if uses is None else uses)

    def test_declared_edges_pass(self):
        self.assertEqual(self.findings({}), [])

    def test_an_undeclared_edge_names_the_file_and_line(self):
        findings = self.findings({"core/calc.cpp": '#include "core/calc.h"\n'
                                                   '#include "shell/view.h"\n'})
        self.assertEqual(findings, [
            'src/core/calc.cpp:2: includes "shell/view.h", but src/core/CMakeLists.txt '
            "links no library of src/shell (demo_shell)"])

    def test_a_link_nothing_uses(self):
        findings = self.findings({"shell/view.h": "#pragma once\n"})
        self.assertEqual(findings, [
            "src/shell/CMakeLists.txt: demo_shell links demo_core, but nothing of src/shell "
            "includes a header of src/core"])

    def test_a_test_double_outside_the_tests(self):
        findings = self.findings({"shell/view.cpp": '#include "shell/view.h"\n'
                                                    '#include "core/testing/fake.h"\n'})
        self.assertEqual(findings, [
            'src/shell/view.cpp:2: includes the test double "core/testing/fake.h" outside '
            "the tests"])

    # A room nested in core: an adapter of the core with a client library of its own.
    NESTED = {
        "core/adapter/CMakeLists.txt": "find_package(SQLite3 REQUIRED)\n"
                                       "add_library(demo_adapter STATIC db.cpp)\n"
                                       "target_link_libraries(demo_adapter PUBLIC demo_core\n"
                                       "  PRIVATE SQLite::SQLite3)\n",
        "core/adapter/db.h": '#pragma once\n#include "core/calc.h"\n',
        "core/adapter/db.cpp": '#include "core/adapter/db.h"\n#include <sqlite3.h>\n',
        "shell/CMakeLists.txt": TREE["shell/CMakeLists.txt"]
        + "target_link_libraries(demo_shell PUBLIC demo_adapter)\n",
        "shell/view.cpp": '#include "shell/view.h"\n#include "core/adapter/db.h"\n',
    }

    # The nested tree's direction: the adapter uses the core, the shell both.
    NESTED_USES = {"core": set(), "core/adapter": {"core"}, "shell": {"core", "core/adapter"}}

    def test_a_nested_room_with_declared_edges_passes(self):
        self.assertEqual(self.findings(self.NESTED, uses=self.NESTED_USES), [])

    def test_a_nested_room_is_not_its_parent(self):
        # The shell links the core but not its adapter; the adapter's include
        # of the shell is its own, not the core's.
        findings = self.findings({
            **self.NESTED,
            "shell/CMakeLists.txt": TREE["shell/CMakeLists.txt"],
            "core/adapter/db.cpp": '#include "core/adapter/db.h"\n#include <sqlite3.h>\n'
                                   '#include "shell/view.h"\n'}, uses=self.NESTED_USES)
        self.assertEqual(findings, [
            'src/core/adapter/db.cpp:3: includes "shell/view.h", but '
            "src/core/adapter/CMakeLists.txt links no library of src/shell (demo_shell)",
            'src/shell/view.cpp:2: includes "core/adapter/db.h", but src/shell/CMakeLists.txt '
            "links no library of src/core/adapter (demo_adapter)"])

    def test_a_nested_room_must_link_its_parent_to_include_it(self):
        findings = self.findings({
            **self.NESTED,
            "core/adapter/CMakeLists.txt": "add_library(demo_adapter STATIC db.cpp)\n"
                                           "target_link_libraries(demo_adapter PRIVATE "
                                           "SQLite::SQLite3)\n"}, uses=self.NESTED_USES)
        self.assertEqual(findings, [
            'src/core/adapter/db.h:2: includes "core/calc.h", but '
            "src/core/adapter/CMakeLists.txt links no library of src/core (demo_core, "
            "demo_core_testing)"])

    def test_a_database_client_outside_the_room_that_links_it(self):
        findings = self.findings({**self.NESTED,
                                  "shell/view.cpp": '#include "shell/view.h"\n'
                                                    '#include "core/adapter/db.h"\n'
                                                    "#include <libpq-fe.h>\n"},
                                 uses=self.NESTED_USES)
        self.assertEqual(findings, [
            "src/shell/view.cpp:3: includes <libpq-fe.h>, but src/shell/CMakeLists.txt links no "
            "PostgreSQL::PostgreSQL"])

    def test_a_cycle_between_folders(self):
        findings = self.findings({
            "core/CMakeLists.txt": TREE["core/CMakeLists.txt"]
            + "target_link_libraries(demo_core PUBLIC demo_shell)\n",
            "core/calc.cpp": '#include "core/calc.h"\n#include "shell/view.h"\n'},
            uses={"core": {"shell"}, "shell": {"core"}})
        self.assertEqual(findings,
                         ["the folders' links form a cycle: core -> shell -> core"])

    def test_an_edge_against_the_direction(self):
        # The shell is declared and linked correctly, but the core may not
        # use the shell: the table refuses it even without a cycle.
        findings = self.findings({}, uses={"core": set(), "shell": set()})
        self.assertEqual(findings, [
            "src/shell/CMakeLists.txt: demo_shell links demo_core, but shell may not use core "
            "(ALLOWED_USES in scripts/check_include_edges.py)"])

    def test_the_projects_table_refuses_equation_using_fit(self):
        tree = {**library("base", "kalvory_base"), "base/a.cpp": "",
                **library("fit", "kalvory_fit", ["kalvory_base"]),
                "fit/a.cpp": '#include "base/x.h"\n',
                **library("equation", "kalvory_equation", ["kalvory_base", "kalvory_fit"]),
                "equation/a.cpp": '#include "base/x.h"\n#include "fit/y.h"\n'}
        self.assertEqual(self.findings({}, tree=tree, uses=check_include_edges.ALLOWED_USES), [
            "src/equation/CMakeLists.txt: kalvory_equation links kalvory_fit, but equation may "
            "not use fit (ALLOWED_USES in scripts/check_include_edges.py)"])

    def test_a_layer_beneath_may_be_used_and_every_folder_needs_a_line(self):
        tree = {**library("a", "lib_a"), "a/a.cpp": "",
                **library("b", "lib_b", ["lib_a"]), "b/a.cpp": '#include "a/x.h"\n',
                **library("c", "lib_c", ["lib_a"]), "c/a.cpp": '#include "a/x.h"\n',
                **library("d", "lib_d"), "d/a.cpp": ""}
        self.assertEqual(self.findings({}, tree=tree, uses={"a": set(), "b": {"a"}, "c": {"b"}}),
                         ["src/d/ has no line in the table of the folders' uses "
                          "(ALLOWED_USES in scripts/check_include_edges.py)"])


if __name__ == "__main__":
    unittest.main()
