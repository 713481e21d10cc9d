#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: starts the program under a virtual X server, types a calibration
# table into the data box, leaves the box, runs the fit by its access key,
# transfers the result to a report file through the save dialog and checks
# that file, then leaves by File > Exit and checks that the program ends
# cleanly. Leaves a screenshot of the window after the fit in the work folder.
#
# Usage: fit_and_report.sh PROGRAM TABLE EXPECTED_REPORT WORK_FOLDER
set -euo pipefail

program=$1
table=$2
expected=$3
work=$4

source "$(dirname "$0")/window_session.sh"

if [ -z "${KALVORY_E2E_INNER:-}" ]; then
  mkdir -p "$work"
  rm -f "$work/report.txt" "$work/after-fit.xwd" "$work/after-fit.png"
  run_in_own_display 1024x768 "$0" "$@"
fi

fail() {
  echo "e2e: $*" >&2
  exit 1
}

start_program "$program"
# The table, then "&Least Square Fit".
type_table "$table"
xdotool key alt+l
# Keys wait in the queue while the fit runs: "&Transfer Data" comes after it.
xdotool key alt+t

dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^Select a data file$' | head -n 1) ||
  fail "the save dialog did not appear"
sleep 0.5
xdotool type --delay 2 "$work/report.txt"
xdotool key Return

wait_for_file "$work/report.txt" "no report was written"
sleep 0.5
xwd -root -silent > "$work/after-fit.xwd"
if command -v convert >/dev/null 2>&1; then
  convert "xwd:$work/after-fit.xwd" "$work/after-fit.png" || true
fi

# Everything but the date and time (lines 4 and 5) must be as expected.
if ! diff <(sed '4,5d' "$expected") <(sed '4,5d' "$work/report.txt") >&2; then
  fail "the report differs from $expected"
fi
echo "e2e: the report matches $expected"

exit_by_file_menu
