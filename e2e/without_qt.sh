#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with every Qt library made unloadable: an empty file stands
# in for each libQt6 library the dynamic linker knows, first on the library
# path, so that loading any of them fails. The command line must work like
# that, as it loads no Qt; the window cannot, and must say so. Before the
# command, checks that
#  - the stand-ins do stop the window: the program finds its window's module
#    and reports that the module does not load because of a Qt library, with
#    status 1 (no crash, no attempt to reach a display);
#  - a copy of the program without its modules says that the window's module
#    is missing, and for a PostgreSQL history that the PostgreSQL module is
#    missing, each with status 1;
#  - with libpq made unloadable the same way, a PostgreSQL history says that
#    the PostgreSQL module does not load because of libpq, with status 1;
#  - the program finds its PostgreSQL module: a server that is not there is
#    reported by libpq itself, with status 1.
#
# Usage: without_qt.sh PROGRAM WORK_FOLDER COMMAND [ARGUMENT...]
set -euo pipefail

program=$1
work=$2
shift 2

fail() {
  echo "without Qt: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/stand-ins" "$work/alone"
# The program names its module by its real path.
work=$(realpath "$work")
qt_libraries=$(ldconfig -p | grep -o 'libQt6[A-Za-z0-9_]*\.so\.6' | sort -u)
[ -n "$qt_libraries" ] || fail "the dynamic linker knows no Qt library"
for library in $qt_libraries; do
  : > "$work/stand-ins/$library"
done
export LD_LIBRARY_PATH=$work/stand-ins${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

# Runs the program in window mode without a display; sets status and err.
open_window() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" > "$work/out" 2> "$work/err"
  status=$?
  set -e
  err=$(cat "$work/err")
}

open_window "$program"
[ "$status" -eq 1 ] || fail "the window with Qt unloadable ended with $status, not 1: $err"
[[ "$err" =~ ^"kalvory: cannot open the window: its module "/.*/kalvory-window.so" does not load: "/.*/libQt6[A-Za-z]*\.so\.6": file too short"$ ]] ||
  fail "the window with Qt unloadable did not name its module and the Qt library: $err"

cp "$program" "$work/alone/kalvory"
open_window "$work/alone/kalvory"
[ "$status" -eq 1 ] || fail "a program without its module ended with $status, not 1: $err"
[[ "$err" =~ ^"kalvory: cannot open the window: its module $work/"[^.].*"/kalvory-window.so is missing"$ ]] ||
  fail "a program without its module said: $err"

# A PostgreSQL history on a server that is not there: a socket folder that does
# not exist. Only the module can say that; without it, the module is named.
lab="postgresql:///kalvory?host=$work/no-server"
list_lab() {
  set +e
  "$@" history list --history "$lab" > "$work/out" 2> "$work/err"
  status=$?
  set -e
  err=$(cat "$work/err")
}
list_lab "$work/alone/kalvory"
[ "$status" -eq 1 ] || fail "a PostgreSQL history without its module ended with $status, not 1: $err"
[[ "$err" =~ ^"kalvory: cannot use a PostgreSQL history: its module $work/"[^.].*"/kalvory-postgres.so is missing"$ ]] ||
  fail "a PostgreSQL history without its module said: $err"

mkdir -p "$work/no-libpq"
: > "$work/no-libpq/libpq.so.5"
list_lab env LD_LIBRARY_PATH="$work/no-libpq:$LD_LIBRARY_PATH" "$program"
[ "$status" -eq 1 ] || fail "a PostgreSQL history without libpq ended with $status, not 1: $err"
[[ "$err" =~ ^"kalvory: cannot use a PostgreSQL history: its module /".*"/kalvory-postgres.so does not load: $work/no-libpq/libpq.so.5: file too short"$ ]] ||
  fail "a PostgreSQL history without libpq did not name its module and libpq: $err"

list_lab "$program"
[ "$status" -eq 1 ] || fail "a PostgreSQL server that is not there ended with $status, not 1: $err"
[[ "$err" == "kalvory: cannot connect to the PostgreSQL database kalvory on $work/no-server: "* ]] ||
  fail "the program did not reach its PostgreSQL module: $err"

"$@"
