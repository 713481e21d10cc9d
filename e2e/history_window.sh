#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: keeps eight calibrations of a drifting sensor in a history with
# the command line, starts the program under a virtual X server with that
# history, opens Calibration > Sensor History from the keyboard, chooses the
# sensor, checks that the window reads pH with the latest entry (Use for
# Reading opens Read pH named after it), and leaves a screenshot of the Sensor
# History window in the work folder (sensor-history.png).
#
# Usage: history_window.sh PROGRAM WORK_FOLDER
set -euo pipefail

program=$1
work=$2

source "$(dirname "$0")/window_session.sh"

if [ -z "${KALVORY_E2E_INNER:-}" ]; then
  rm -rf "$work"
  run_in_own_display 1280x1024 "$0" "$@"
fi

fail() {
  echo "history window: $*" >&2
  exit 1
}

sensor=PSt3-0417
# Eight calibrations ten days apart, the last four days ago: pH0 sinks by about
# 0.009 pH a day (a bleaching dye), the upper plateau with it.
/usr/bin/python3 - "$work" <<'PYTHON'
import datetime, json, sys
work = sys.argv[1]
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
ph0 = [7.312, 7.221, 7.139, 7.041, 6.962, 6.884, 6.779, 6.701]
se = [0.032, 0.028, 0.035, 0.030, 0.033, 0.029, 0.036, 0.031]
with open(f"{work}/calibrations.txt", "w") as listing:
    for k in range(8):
        made = now - datetime.timedelta(days=4 + 10 * (7 - k), hours=3 * (k % 3))
        params = [0.352 + 0.002 * k, 2.91 - 0.011 * k, ph0[k], 0.61]
        errors = [0.008, 0.02, se[k], 0.02]
        covariance = [[errors[i] ** 2 if i == j else 0.0 for j in range(4)] for i in range(4)]
        points = [[4.0, 2.9], [5.5, 2.6], [6.5, 1.8], [7.5, 0.8], [9.0, 0.4]]
        calibration = {
            "format": "kalvory-calibration", "version": 1,
            "created": made.isoformat().replace("+00:00", "Z"),
            "model": {"terms": ["((a-b)/(1+Exp((x-c)/d)))+b"]},
            "params": params,
            "analysis": {"residual_sd": 0.0123, "t_975": 3.182446305284263,
                         "covariance": covariance, "usable_range": None},
            "table": {"name": f"buffers {k + 1}", "points": points},
        }
        path = f"{work}/calibration{k + 1}.json"
        with open(path, "w") as out:
            out.write(json.dumps(calibration, indent=2) + "\n")
        listing.write(f"{path} {made.strftime('%Y-%m-%dT%H:%M:%SZ')}\n")
PYTHON
operators=(ann ann bo ann bo bo ann bo)
k=0
while read -r file at; do
  "$program" history add "$file" --sensor "$sensor" --operator "${operators[$k]}" --at "$at" \
    > /dev/null || fail "the command line could not add $file"
  k=$((k + 1))
done < "$work/calibrations.txt"
"$program" history add "$work/calibration1.json" --sensor NAU-0012 --at 2025-01-01T00:00:00Z \
  > /dev/null 2>&1 && fail "the same file was added twice"

start_program "$program"
xdotool windowfocus --sync "$main"
sleep 0.3
# Calibration > Sensor History, by the access keys.
xdotool key alt+c
sleep 0.3
xdotool key h
history=$(wait_for_window '^Sensor History$') ||
  fail "the Sensor History window did not appear"
xdotool windowfocus --sync "$history"
sleep 1
# The filter (Alt+F) narrows the list to the sensor; Tab enters the list and
# Down chooses its first row.
xdotool key alt+f
xdotool type --delay 5 "0417"
xdotool key Tab Down
sleep 2
xwd -root -silent > "$work/sensor-history.xwd"
eval "$(xdotool getwindowgeometry --shell "$history")"
"$(dirname "$0")/xwd_to_png.py" "$work/sensor-history.xwd" "$work/sensor-history.png" \
  "${WIDTH}x${HEIGHT}+${X}+${Y}"

# Use for Reading (Alt+U) with the latest entry, selected when the sensor is
# shown: Read pH opens, named after the entry.
xdotool key alt+u
wait_for_window "^Read pH - entry 8 of $sensor\$" > /dev/null ||
  fail "Read pH did not open with entry 8"
echo "history window: the sensor's history was shown and its latest entry read with"

kill "$pid"
wait "$pid" 2> /dev/null || true
