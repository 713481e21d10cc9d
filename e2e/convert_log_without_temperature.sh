#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: starts the program under a virtual X server, fits a table typed
# into the data box, opens Calibration > Convert Log from the keyboard and
# chooses a log of a time and a raw value alone, with no temperature column.
# Choosing it once ended the whole program (the temperature drop-down showing
# "(none)" refreshed the preview without end). The program must live on, and
# the log convert and save through the save dialog; then the window closes
# and the run leaves by File > Exit.
#
# Usage: convert_log_without_temperature.sh PROGRAM TABLE WORK_FOLDER (TABLE:
# examples/p09.txt)
set -euo pipefail

program=$1
table=$2
work=$3

source "$(dirname "$0")/window_session.sh"

if [ -z "${KALVORY_E2E_INNER:-}" ]; then
  mkdir -p "$work"
  rm -f "$work/two-columns.csv" "$work/two-columns-ph.csv"
  run_in_own_display 1280x1024 "$0" "$@"
fi

# A step that fails because the program has ended says so: the crash this
# run looks for may come a few seconds after the log is chosen.
fail() {
  if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
    echo "e2e: the program has ended: $*" >&2
  else
    echo "e2e: $*" >&2
  fi
  exit 1
}

rows=500
python3 - "$rows" > "$work/two-columns.csv" <<'PY'
import sys
from datetime import datetime, timedelta
rows = int(sys.argv[1])
print("time,raw")
start = datetime(2026, 3, 14, 15, 20)
for k in range(rows):
    moment = start + timedelta(minutes=5 * k)
    print(f"{moment.strftime('%Y-%m-%dT%H:%M:%SZ')},{1.0 + 0.001 * (k % 300):.4f}")
PY

start_program "$program"
type_table "$table"
open_log_after_fit "$work/two-columns.csv"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended when the log was chosen"

xdotool windowfocus --sync "$convert"
xdotool key alt+c
press_until_window alt+s '^Save CSV$' "the conversion did not end"
sleep 0.5
xdotool type --delay 2 "$work/two-columns-ph.csv"
xdotool key Return
wait_for_file "$work/two-columns-ph.csv" "no CSV was saved"
lines=$(wc -l < "$work/two-columns-ph.csv")
[ "$lines" -eq "$((rows + 1))" ] || fail "the CSV has $lines lines, not $((rows + 1))"
echo "e2e: the window converted a log without a temperature column and saved it"

press_in_window "$convert" alt+o
exit_by_file_menu
