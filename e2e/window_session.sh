# SPDX-License-Identifier: GPL-3.0-or-later
# The steps the end-to-end runs of the window share, each done as a user does
# it: sourced by a run once inside its virtual X server, after it has defined
# fail (which says what went wrong in the run's own words and exits).

e2e_dir=$(dirname "${BASH_SOURCE[0]}")

# Prints the id of the visible window whose title matches the pattern,
# waiting up to 30 s; fails without one.
wait_for_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# Starts the program and waits for its calibration window: sets pid and main.
# The program is killed if the run ends before it.
start_program() {
  "$1" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  main=$(wait_for_window '^Kalvory - pH Calibration Tool$') || fail "the window did not appear"
}

# Types a table into the data box and leaves the box with Tab (the table is
# checked and plotted). The data box covers the right half of the window's
# lower part: a click in its middle puts the focus there. One line at a time:
# the typed text keeps no line break of its own.
type_table() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove "$((X + 630))" "$((Y + 380))" click 1
  sleep 0.3
  while IFS= read -r line || [ -n "$line" ]; do
    xdotool type --delay 2 "$(printf '%s' "$line" | tr -d '\r' | tr '\t' ' ')"
    xdotool key Return
  done < "$1"
  xdotool key Tab
}

# Fits the typed table with Least Square Fit, opens Calibration > Convert Log
# and chooses the log in its open dialog: sets convert, the Convert Log window.
open_log_after_fit() {
  xdotool key alt+l
  sleep 2
  xdotool key alt+c
  sleep 0.3
  xdotool key v
  convert=$(wait_for_window '^Convert Log - last fit$') ||
    fail "the Convert Log window did not appear"
  xdotool windowfocus --sync "$convert"
  sleep 0.3
  xdotool key alt+b
  wait_for_window '^Convert Log$' > /dev/null || fail "the open dialog did not appear"
  sleep 0.5
  xdotool type --delay 2 "$1"
  xdotool key Return
}

# Leaves a picture of a window in the work folder as NAME.png.
screenshot_window() {
  xwd -silent -id "$1" > "$work/$2.xwd"
  python3 "$e2e_dir/xwd_to_png.py" "$work/$2.xwd" "$work/$2.png" ||
    fail "the screenshot could not be converted"
}

# Presses a window's key (its Close button's, say). Without a window manager
# nothing gives a window the focus back when another closes.
press_in_window() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool key "$2"
}

# File > Exit: the program must end by itself and cleanly. Under the
# sanitizers this is where a leak, or an error while the window closes, fails
# the run.
exit_by_file_menu() {
  press_in_window "$main" alt+f
  sleep 0.3
  xdotool key x
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not exit after File > Exit"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program exited with status $status"
}

# Runs the script again inside a virtual X server of the given size (such as
# 1280x1024), with a runtime folder of its own, the work folder as its home
# and its history, and UTC as its time zone: the window's settings and
# history are the run's alone, and the offscreen platform of the other tests
# does not reach the real window. Exits with the script's status.
run_in_own_display() {
  # KALVORY_E2E_SCREEN gives another size, for screenshots of the documentation.
  local screen=${KALVORY_E2E_SCREEN:-$1}
  shift
  mkdir -p "$work/home"
  local runtime
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  local status=0
  env -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME -u XDG_DATA_HOME XDG_RUNTIME_DIR="$runtime" \
    HOME="$work/home" KALVORY_HISTORY="$work/history.sqlite" TZ=UTC KALVORY_E2E_INNER=1 \
    xvfb-run -a -s "-screen 0 ${screen}x24" "$@" || status=$?
  rm -rf "$runtime"
  exit "$status"
}

# Presses a key about once a second until the window whose title matches the
# pattern appears: a button that waits for work on another thread (a fit, a
# conversion) opens its dialog once the work has ended. Fails with the
# message after two minutes.
press_until_window() {
  for _ in $(seq 1 120); do
    sleep 0.5
    xdotool key "$1"
    sleep 0.5
    xdotool search --onlyvisible --name "$2" > /dev/null && return 0
  done
  fail "$3"
}

# Waits up to 10 s for a file to be written; fails with the message without it.
wait_for_file() {
  for _ in $(seq 1 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
