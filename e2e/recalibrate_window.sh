#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: starts the program under a virtual X server, fits a table typed
# into the data box, opens Calibration > Recalibrate from the keyboard, types
# two buffers made from the table's curve with both plateaus sunk by 20 %,
# leaves a screenshot of the window in the work folder (recalibrate.png),
# saves the recalibration through the save dialog, checks with `--read` on
# the command line that the saved calibration reads the buffers at their pH,
# then closes the window and leaves by File > Exit.
#
# Usage: recalibrate_window.sh PROGRAM TABLE WORK_FOLDER (TABLE: examples/p02.txt)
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
  echo "recalibrate window: $*" >&2
  exit 1
}

# The buffers at pH0 -+ 1.5 of the table's curve as the command line fits it,
# both plateaus times 0.8: "pH raw" per line.
"$program" --fit "$table" --json > "$work/fit.json" || fail "the command line did not fit $table"
python3 - "$work/fit.json" > "$work/buffers.txt" <<'PY'
import json, math, sys
a, b, c, d = json.load(open(sys.argv[1]))["params"]
for ph in (round(c - 1.5, 2), round(c + 1.5, 2)):
    print(f"{ph} {0.8 * ((a - b) / (1 + math.exp((ph - c) / d)) + b):.5f}")
PY

start_program "$program"
type_table "$table"
xdotool key alt+l
sleep 2
# Calibration > Recalibrate, by the access keys.
xdotool key alt+c
sleep 0.3
xdotool key e
recalibrate=$(wait_for_window '^Recalibrate - the last fit$') ||
  fail "the Recalibrate window did not appear with the last fit"
xdotool windowfocus --sync "$recalibrate"
sleep 0.5
# The buffers' table (Alt+B): each value typed into its cell, Tab to the next.
xdotool key alt+b
sleep 0.3
while read -r ph raw; do
  xdotool type --delay 5 "$ph"
  xdotool key Tab
  xdotool type --delay 5 "$raw"
  xdotool key Tab
done < "$work/buffers.txt"
sleep 1
screenshot_window "$recalibrate" recalibrate

xdotool windowfocus --sync "$recalibrate"
sleep 0.3
xdotool key alt+s
wait_for_window '^Save Calibration$' > /dev/null ||
  fail "the save dialog did not appear (no recalibration to save?)"
sleep 0.5
xdotool type --delay 2 "$work/recalibrated.json"
xdotool key Return
wait_for_file "$work/recalibrated.json" "no calibration was saved"

# The saved calibration reads each buffer at its pH: two buffers fix both
# plateaus exactly.
read -r -a raws <<< "$(cut -d ' ' -f 2 "$work/buffers.txt" | tr '\n' ' ')"
"$program" --read "$work/recalibrated.json" --json "${raws[@]}" > "$work/read.json" ||
  fail "the saved calibration cannot be read with --read"
python3 - "$work/buffers.txt" "$work/read.json" <<'PY' || fail "the saved calibration does not read the buffers at their pH"
import json, sys
buffers = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
text = open(sys.argv[2]).read()
readings = [json.loads(line) for line in text.splitlines() if line.strip()]
if len(readings) == 1 and isinstance(readings[0], dict) and "readings" in readings[0]:
    readings = readings[0]["readings"]
elif len(readings) == 1 and isinstance(readings[0], list):
    readings = readings[0]
phs = [r["ph"] for r in readings]
assert len(phs) == len(buffers), (phs, buffers)
for (ph, _), read in zip(buffers, phs):
    assert abs(read - ph) < 1e-6, (read, ph)
PY
echo "recalibrate window: the recalibration was typed, saved and read back with --read"

# Close the window (Alt+L), then File > Exit: the program must end cleanly.
press_in_window "$recalibrate" alt+l
exit_by_file_menu
