#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: starts the program under a virtual X server, opens
# Calibration > Temperature Calibration from the keyboard, opens a table
# measured at several temperatures through the file dialog, fits it, leaves a
# screenshot of the window in the work folder (temperature-calibration.png),
# reads with the calibration (Use for Reading opens Read pH named after it,
# with its temperature field), then closes the windows and leaves by
# File > Exit.
#
# Usage: temperature_window.sh PROGRAM TABLE WORK_FOLDER
set -euo pipefail

program=$1
table=$2
work=$3

source "$(dirname "$0")/window_session.sh"

if [ -z "${KALVORY_E2E_INNER:-}" ]; then
  rm -rf "$work"
  run_in_own_display 1280x1024 "$0" "$@"
fi

fail() {
  echo "temperature window: $*" >&2
  exit 1
}

name=$(basename "$table")

start_program "$program"
xdotool windowfocus --sync "$main"
sleep 0.3
# Calibration > Temperature Calibration, by the access keys.
xdotool key alt+c
sleep 0.3
xdotool key t
temperature=$(wait_for_window '^Temperature Calibration$') ||
  fail "the Temperature Calibration window did not appear"
xdotool windowfocus --sync "$temperature"
sleep 0.5
xdotool key alt+o
wait_for_window '^Open Temperature Table$' > /dev/null ||
  fail "the open dialog did not appear"
sleep 0.5
xdotool type --delay 2 "$table"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$temperature"
sleep 0.3
xdotool key alt+f
# The fit runs on its own thread and Save Calibration waits for it: the save
# dialog appears once the fit is shown. It is cancelled, so that the
# screenshot shows the fit.
press_until_window alt+s '^Save Calibration$' "the fit was not shown"
xdotool key Escape
sleep 1
# Without a window manager nothing gives the focus back when a dialog closes.
xdotool windowfocus --sync "$temperature"
sleep 0.5
screenshot_window "$temperature" temperature-calibration

# Use for Reading (Alt+U): Read pH opens, named after the table, with its
# temperature field (Alt+T) beside the box of raw values (Alt+R).
xdotool key alt+u
read=$(wait_for_window "^Read pH - temperature calibration of $name\$") ||
  fail "Read pH did not open with the temperature calibration"
xdotool windowfocus --sync "$read"
sleep 1
xdotool key alt+t
xdotool type --delay 5 "25"
xdotool key alt+r
xdotool type --delay 5 "2.5 20"
sleep 0.5
echo "temperature window: $name was fitted and read with"

# Close the windows, then File > Exit: the program must end cleanly.
xdotool key alt+l
press_in_window "$temperature" alt+c
exit_by_file_menu
