#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (the fuzz preset) and runs each for SECONDS
# seconds, two at a time: `scripts/fuzz.sh 600` before a release. ./test.sh
# runs the same targets for 30 seconds each.
#
# Each target keeps its corpus in build/fuzz/fuzz/runs/NAME/corpus, so that a
# longer run goes on from what earlier runs found; a finding is saved in
# build/fuzz/fuzz/runs/NAME/findings/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz
KALVORY_FUZZ_SECONDS=$seconds ctest --preset fuzz --timeout $((seconds + 300))
