#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything from nothing and runs every test headless under
# AddressSanitizer and UndefinedBehaviorSanitizer, the window and end-to-end
# tests included; then each fuzz target for 30 seconds. Prints the time of each
# stage at the end. The sanitized build is a debug build with -Werror like the
# plain debug preset, and no test behaves differently without the sanitizers,
# so a second, unsanitized run of the same tests would only double the time.
set -euo pipefail
cd "$(dirname "$0")"

timings=()
report_timings() {
  if [ ${#timings[@]} -gt 0 ]; then
    echo "=== Stage times"
    printf '%s\n' "${timings[@]}"
  fi
}
stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "=== $name"
  "$@"
  timings+=("$(printf '%-24s %5d s' "$name" $((SECONDS - start)))")
}

# Qt wants a private runtime folder; the window tests use the offscreen platform.
runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
trap 'rm -rf "$runtime_dir"; report_timings' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"
export QT_QPA_PLATFORM=offscreen

stage "dependencies" scripts/install-deps.sh

# Compiles go through ccache when it is there, so that a second run on the
# same machine (a clean clone in another folder included: paths are taken
# relative to the clone) compiles only what changed. The precompiled headers
# need the sloppiness ccache documents for them.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

# The history's tests use a throwaway PostgreSQL server in a folder of its own,
# stopped whatever happens; with the second variable a test that finds no
# server fails instead of skipping.
postgres_dir=$(mktemp -d)
trap 'scripts/postgres-test-server.sh stop "$postgres_dir"; rm -rf "$postgres_dir" "$runtime_dir"; report_timings' EXIT
KALVORY_TEST_POSTGRES_URI=$(scripts/postgres-test-server.sh start "$postgres_dir")
export KALVORY_TEST_POSTGRES_URI
export KALVORY_TEST_POSTGRES_REQUIRED=1

stage "asan: configure, build" bash -c 'cmake --preset asan && cmake --build --preset asan'
stage "asan: tests" ctest --preset asan

stage "fuzz: configure, build" bash -c 'cmake --preset fuzz && cmake --build --preset fuzz --target kalvory_fuzz_targets'
stage "fuzz: 30 s a target" ctest --preset fuzz
