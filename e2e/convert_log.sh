#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: starts the program under a virtual X server, fits a table typed
# into the data box, opens Calibration > Convert Log from the keyboard, chooses
# a logger's log of six months (52,600 rows every five minutes, written here in
# the style of a logger: instrument lines, a quoted header, local US stamps,
# event rows), converts it, leaves a screenshot of the window in the work
# folder, saves the CSV through the save dialog and checks it, then closes the
# window and leaves by File > Exit.
#
# Usage: convert_log.sh PROGRAM TABLE WORK_FOLDER (TABLE: examples/p09.txt, whose
# curve the log is written with)
set -euo pipefail

program=$1
table=$2
work=$3

source "$(dirname "$0")/window_session.sh"

if [ -z "${KALVORY_E2E_INNER:-}" ]; then
  mkdir -p "$work"
  rm -f "$work/deployment.csv" "$work/deployment-ph.csv" "$work/converted.xwd" \
    "$work/converted.png"
  run_in_own_display 1280x1024 "$0" "$@"
fi

fail() {
  echo "e2e: $*" >&2
  exit 1
}

rows=52600
# The sensor of examples/p09.txt read at a pH near 7.8 with a daily swing, a
# slow drift and a week of rain; the temperature follows the season and the day.
python3 - "$rows" > "$work/deployment.csv" <<'PY'
import math, sys
from datetime import datetime, timedelta
rows = int(sys.argv[1])
print("Plot Title: Mooring 4, deployment 7")
print("Serial Number: 20391, Firmware 2.4")
print('"#","Date Time, GMT-05:00","Raw Signal","Temp, \u00b0C","Host Connected"')
start = datetime(2026, 3, 14, 15, 20)
# The curve fitted to examples/p09.txt, solved for the raw value at a pH.
def raw_at(ph):
    return (0.2068 - 2.8804) / (1 + math.exp((ph - 7.0448) / 0.6230)) + 2.8804
noise = 12345
for k in range(rows):
    moment = start + timedelta(minutes=5 * k)
    day = k / 288
    daily = math.sin(2 * math.pi * (day - 0.3))
    noise = (noise * 1103515245 + 12345) % 2**32
    jitter = ((noise >> 16) % 1000) / 1000 - 0.5
    rain = 0.45 * math.exp(-(day - 61) / 3) if 61 < day < 75 else 0.0
    ph = 7.85 - 0.0008 * day + 0.12 * daily - rain + 0.01 * jitter
    temperature = 14 + 7 * math.sin(2 * math.pi * (day - 40) / 365) + 1.5 * daily + 0.05 * jitter
    stamp = moment.strftime("%m/%d/%y %H:%M")
    print(f"{k + 1},{stamp},{raw_at(ph):.4f},{temperature:.2f},")
    if k % 2000 == 1999:
        print(f"{k + 1},{stamp},,,Logged")
PY

start_program "$program"
type_table "$table"
open_log_after_fit "$work/deployment.csv"
sleep 1
xdotool windowfocus --sync "$convert"
xdotool key alt+c
# The conversion runs on its own thread and Save CSV waits for it: the save
# dialog appears once the conversion has ended. The first one is cancelled,
# so that the screenshot shows the converted log.
press_until_window alt+s '^Save CSV$' "the conversion did not end"
xdotool key Escape
sleep 1
# Without a window manager nothing gives the focus back when a dialog closes.
xdotool windowfocus --sync "$convert"
screenshot_window "$convert" converted

xdotool windowfocus --sync "$convert"
sleep 0.3
xdotool key alt+s
wait_for_window '^Save CSV$' > /dev/null ||
  fail "the save dialog did not appear"
sleep 0.5
xdotool type --delay 2 "$work/deployment-ph.csv"
xdotool key Return
wait_for_file "$work/deployment-ph.csv" "no CSV was saved"
[ "$(head -n 1 "$work/deployment-ph.csv" | tr -d '\r')" = "line,time,raw,temperature,ph,u95,flags,reason" ] ||
  fail "the CSV's header is not the conversion's"
lines=$(wc -l < "$work/deployment-ph.csv")
[ "$lines" -eq "$((rows + 1))" ] || fail "the CSV has $lines lines, not $((rows + 1))"
echo "e2e: the window converted $rows rows and saved them"

# Close the window, then File > Exit: the program must end cleanly.
press_in_window "$convert" alt+o
exit_by_file_menu
