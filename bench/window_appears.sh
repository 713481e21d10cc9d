#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long the window takes to appear: starts the program under a virtual X
# server, polls every 10 ms until its main window is mapped and prints the
# time from the start of the program to that moment, for each run and as the
# median. Each poll is one xdotool call of a few milliseconds, which bounds the
# resolution; xdotool's own --sync waits half a second between its tries.
#
# Usage: window_appears.sh PROGRAM [RUNS]
set -euo pipefail

program=$(realpath "$1")
runs=${2:-15}

if [ -z "${KALVORY_BENCH_INNER:-}" ]; then
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  trap 'rm -rf "$runtime"' EXIT
  env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" KALVORY_BENCH_INNER=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  exit $?
fi

title='^Kalvory - pH Calibration Tool$'
times=()
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$program" &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before its window appeared" >&2
      exit 1
    fi
    if [ $(($(date +%s%N) - start)) -gt 30000000000 ]; then
      echo "no window after 30 s" >&2
      kill "$pid"
      exit 1
    fi
    sleep 0.01
  done
  elapsed=$((($(date +%s%N) - start) / 1000000))
  times+=("$elapsed")
  echo "run $run: ${elapsed} ms"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "median of $runs runs: ${median} ms until the window is mapped"
