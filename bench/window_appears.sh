#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long the window takes to appear: starts the program under a virtual X
# server, polls every 10 ms until its main window is mapped, and takes the time
# from the start of the program to that moment, and the processor time its
# threads had used by then (which a busy machine stretches far less). With
# several programs (say, an older build beside this one), each round starts
# each of them in turn, so that a change of the shared machine's load touches
# all alike. Prints the median, minimum and maximum of each. Each poll is one
# xdotool call of a few milliseconds, which bounds the resolution; xdotool's
# own --sync waits half a second between its tries.
#
# Usage: window_appears.sh RUNS PROGRAM [PROGRAM...]
set -euo pipefail

if [ -z "${KALVORY_BENCH_INNER:-}" ]; then
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  trap 'rm -rf "$runtime"' EXIT
  # Without -noreset the server resets each time its last client leaves, and
  # the next run, started at that moment, cannot connect.
  env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" KALVORY_BENCH_INNER=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
  exit $?
fi

runs=$1
shift
programs=()
for program in "$@"; do
  programs+=("$(realpath "$program")")
done
title='^Kalvory - pH Calibration Tool$'

# Prints the milliseconds until the window of the program is mapped, and the
# milliseconds of processor time it had used by then.
time_to_window() {
  local start pid
  start=$(date +%s%N)
  "$1" &
  pid=$!
  # Only this run's window: the server may still show the last run's for a
  # moment after that program has gone.
  until xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$1 ended before its window appeared" >&2
      exit 1
    fi
    if [ $(($(date +%s%N) - start)) -gt 30000000000 ]; then
      echo "$1 showed no window in 30 s" >&2
      kill "$pid"
      exit 1
    fi
    sleep 0.01
  done
  elapsed=$((($(date +%s%N) - start) / 1000000))
  # The first field of each thread's schedstat is its time on a processor in ns.
  echo "$elapsed $(cat /proc/"$pid"/task/*/schedstat | awk '{ s += $1 } END { print int(s / 1e6) }')"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

declare -A wall cpu
for _ in $(seq 1 "$runs"); do
  for program in "${programs[@]}"; do
    read -r elapsed used < <(time_to_window "$program")
    wall[$program]+="$elapsed "
    cpu[$program]+="$used "
  done
done
summary() {
  printf '%s\n' $2 | sort -n | awk -v name="$1" '{ v[NR] = $1 } END {
    printf "  %-9s median %5d  min %5d  max %5d\n", name, v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "$runs rounds; ms until the window is mapped, of wall time and of processor time"
for program in "${programs[@]}"; do
  echo "$program"
  summary wall "${wall[$program]}"
  summary processor "${cpu[$program]}"
done
