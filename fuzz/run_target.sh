#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one libFuzzer target for KALVORY_FUZZ_SECONDS seconds (30 by default)
# and fails on any finding: a crash, a sanitizer report, a leak, a violated
# property, an input that runs longer than 10 s or takes more than 2 GB.
#
# usage: run_target.sh TARGET SEED_FOLDER DICTIONARY WORK_FOLDER [MAX_LEN]
#
# MAX_LEN is the largest input in bytes (4096 unless given).
#
# The target fuzzes a corpus in WORK_FOLDER/corpus, started from the seeds
# and kept between runs, so that the checked-in seeds are never written to.
# A finding is saved in WORK_FOLDER/findings/ and the run's log is
# WORK_FOLDER/last_run.log.
set -euo pipefail
target=$1
seeds=$2
dictionary=$3
work=$4
max_len=${5:-4096}
seconds=${KALVORY_FUZZ_SECONDS:-30}

mkdir -p "$work/corpus" "$work/findings"
for seed in "$seeds"/*; do
  [ -e "$work/corpus/$(basename "$seed")" ] || cp "$seed" "$work/corpus/"
done

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
         -print_final_stats=1 -artifact_prefix="$work/findings/")
if [ -f "$dictionary" ]; then
  options+=(-dict="$dictionary")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Stopped from outside (a test timeout, Ctrl+C), the target stops too.
"$target" "${options[@]}" "$work/corpus" > "$work/last_run.log" 2>&1 &
fuzzer=$!
trap 'kill "$fuzzer" 2>/dev/null; exit 1' INT TERM
status=0
wait "$fuzzer" || status=$?
trap - INT TERM

name=$(basename "$target")
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/last_run.log"
  echo "$name: FINDING (exit $status); the input is in $work/findings/" >&2
  exit 1
fi
# The closing figures: executions, coverage and corpus.
grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
  "$work/last_run.log" | sed "s/^/$name: /"
echo "$name: $(find "$work/corpus" -type f | wc -l) inputs in the corpus after $seconds s"
