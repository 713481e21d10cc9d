#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: starts the program under a virtual X server, types a table and
# fits it, opens Calibration > Details and Calibration > Read pH from the
# keyboard, types three raw values into Read pH (one beyond the curve's
# limits, shown with the reason it has no pH), leaves screenshots of both
# windows in the work folder (calibration-details.png, read-ph.png), then
# leaves by File > Exit.
#
# Usage: details_and_read_window.sh PROGRAM TABLE WORK_FOLDER
set -euo pipefail

program=$1
table=$2
work=$3

source "$(dirname "$0")/window_session.sh"

if [ -z "${KALVORY_E2E_INNER:-}" ]; then
  rm -rf "$work"
  run_in_own_display 1280x800 "$0" "$@"
fi

fail() {
  echo "details and read window: $*" >&2
  exit 1
}

start_program "$program"
type_table "$table"
xdotool key alt+l
sleep 2
# Calibration > Details, by the access keys.
xdotool key alt+c
sleep 0.3
xdotool key d
details=$(wait_for_window '^Calibration Details$') ||
  fail "the Calibration Details window did not appear"
sleep 1
screenshot_window "$details" calibration-details
press_in_window "$details" alt+l

# Calibration > Read pH: three raw values, the last beyond the curve.
press_in_window "$main" alt+c
sleep 0.3
xdotool key r
read=$(wait_for_window '^Read pH - last fit$') || fail "Read pH did not appear"
xdotool windowfocus --sync "$read"
sleep 0.5
xdotool key alt+r
xdotool type --delay 5 "1.0 2.5 9"
sleep 1
screenshot_window "$read" read-ph
echo "details and read window: the fit was shown and read with"

press_in_window "$read" alt+l
exit_by_file_menu
