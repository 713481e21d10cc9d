#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's command line as a shell sees it: no display, no GUI object,
# the printed result and the exit statuses.
#
# Usage: command_line.sh PROGRAM EXAMPLES_FOLDER WORK_FOLDER
set -euo pipefail

program=$1
examples=$2
work=$3
mkdir -p "$work"

fail() {
  echo "command line: $*" >&2
  exit 1
}

# Runs the program without any display; sets status, out and err.
run() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" \
    > "$work/out" 2> "$work/err"
  status=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

run --fit "$examples/p01.txt" --method simplex
[ "$status" -eq 0 ] || fail "a fit of p01 ended with $status: $err"
expected='I(R,min): 0.421
I(R,max): 3.13
pH0: 6.805
dpH: 0.846
RMS Error: 2.4987E-02
Number of Iterations: 10000
No conversion after Max Iters'
# Today's lines first, byte for byte; the analysis follows them.
[ "$(head -n 7 "$work/out")" = "$expected" ] || fail "unexpected output of a fit of p01: $out"
[[ "$out" == *"R-squared: "* ]] || fail "the text output has no R-squared: $out"

run --fit "$examples/p08.txt" --json --method simplex
[ "$status" -eq 0 ] || fail "a JSON fit of p08 ended with $status"
case "$out" in
  '{"params":[0.34862499945653425,0.87225000032011324,6.4118500972944865,0.0026213574892905616],'*) ;;
  *) fail "unexpected JSON of p08: $out" ;;
esac

run --fit "$work/no-such-table.txt"
[ "$status" -eq 2 ] || fail "a missing table ended with $status"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "a missing table should be said in one line: $err"

# Calibrate, then read raw values through a pipe, as a logger would feed them.
run --fit "$examples/p01.txt" --range-threshold 0.3 --calibration "$work/cal.json"
[ "$status" -eq 0 ] && [ -s "$work/cal.json" ] || fail "--calibration ended with $status: $err"
set +e
printf '1.0\n2.5,0.5\n' | "$program" --read "$work/cal.json" > "$work/out" 2> "$work/err"
status=$?
set -e
[ "$status" -eq 0 ] || fail "--read from a pipe ended with $status: $(cat "$work/err")"
[ "$(head -n 1 "$work/out")" = "$(printf '1.0\t5.703\t±0.267')" ] || fail "unexpected reading: $(cat "$work/out")"
[ "$(wc -l < "$work/out")" -eq 3 ] || fail "three values should give three lines"

# Convert a logger's file from a pipe, placed in Berlin with the system's
# time-zone database: 02:15 after 02:30 on the night the clocks go back is the
# second 02:15, an hour later in UTC.
set +e
printf 'Logger 7\r\n"Date";"Raw";"Temp"\r\n25.10.2026 02:30;1,0;21,5\r\n25.10.2026 02:31;;\r\n25.10.2026 02:15;2,5;21,4\r\n' |
  "$program" --convert "$work/cal.json" - --skip-lines 1 --decimal-comma \
    --time-format '%d.%m.%Y %H:%M' --time-zone Europe/Berlin > "$work/out" 2> "$work/err"
status=$?
set -e
[ "$status" -eq 0 ] || fail "--convert from a pipe ended with $status: $(cat "$work/err")"
[ "$(cut -d, -f1-4 "$work/out" | tr -d '\r')" = 'line,time,raw,temperature
3,2026-10-25T00:30:00Z,1,21.5
5,2026-10-25T01:15:00Z,2.5,21.4' ] || fail "unexpected conversion: $(cat "$work/out")"
grep -q '^Skipped:     1 (1 event without a raw value)$' "$work/err" || fail "no summary: $(cat "$work/err")"

run --convert "$work/cal.json" "$work/no-such-log.csv" --out "$work/converted.csv"
[ "$status" -eq 2 ] && [ ! -e "$work/converted.csv" ] || fail "a missing log ended with $status"

run --read "$work/no-such.json" 1.0
[ "$status" -eq 2 ] && [ -z "$out" ] || fail "a missing calibration file ended with $status"

# Recalibrate with two buffers after the signal sank, through a history of its
# own: the new entry is linked to its base, and reading through the history
# gives the printed calibration's pH.
printf '5.3\t0.6497\n8.3\t2.188\n' > "$work/buffers.txt"
rm -f "$work"/recal.sqlite*
KALVORY_HISTORY="$work/recal.sqlite" run history add "$work/cal.json" --sensor e2e
[ "$status" -eq 0 ] || fail "history add ended with $status: $err"
KALVORY_HISTORY="$work/recal.sqlite" run --recalibrate sensor:e2e "$work/buffers.txt" \
  --mode two-point --json
[ "$status" -eq 0 ] || fail "--recalibrate ended with $status: $err"
python3 -c 'import json, sys; r = json.loads(sys.argv[1]); assert r["history_entry"] == 2 and r["base"]["entry"] == 1 and abs(r["buffers"][1]["ph_after"] - 8.3) < 1e-9, r' "$out" ||
  fail "unexpected recalibration: $out"
KALVORY_HISTORY="$work/recal.sqlite" run --read history:2 0.6497
[ "$status" -eq 0 ] && [[ "$out" == "0.6497"$'\t'"5.300"* ]] || fail "--read history:2: $status $out $err"
printf '5.3\t0.3\n' > "$work/low-buffer.txt"
run --recalibrate "$work/cal.json" "$work/low-buffer.txt" --mode offset
[ "$status" -eq 2 ] && [[ "$err" == "kalvory: Offset keeps both plateaus"* ]] ||
  fail "offset with a raw value outside the plateaus ended with $status: $err"

run --frobnicate
[ "$status" -eq 2 ] || fail "an unknown option ended with $status"
[[ "$err" == "kalvory: unknown option --frobnicate"* ]] || fail "unexpected reason: $err"

run --version
[ "$status" -eq 0 ] && [[ "$out" == "kalvory "* ]] || fail "--version: $status $out"

run --help
[ "$status" -eq 0 ] && [[ "$out" == *"--fit FILE"* ]] || fail "--help: $status"

# A batch over the examples folder and a table that cannot be fitted: every
# table is reported, the refused one on standard error, and the summary's
# numbers, read back with Python's CSV reader, are the JSON's to the last bit.
rm -rf "$work/batch" && mkdir -p "$work/batch"
cp "$examples"/p0[1-3].txt "$work/batch/"
printf '4.1 0.35\r\n6.2 0.9\r\n' > "$work/batch/p02b.txt"
run --fit "$work/batch" --json --jobs 2 --max-iters 2000 --summary "$work/summary.csv" \
  --out-dir "$work/batch-out"
[ "$status" -eq 2 ] || fail "a batch with a refused table ended with $status: $err"
[ "$(wc -l < "$work/out")" -eq 4 ] || fail "a batch of four tables should print four lines: $out"
[ "$err" = "$work/batch/p02b.txt: No significant data" ] || fail "unexpected batch messages: $err"
[[ "$err" != *$'\r'* ]] || fail "a progress bar was drawn on a file"
[ -s "$work/batch-out/p03-report.txt" ] && [ -s "$work/batch-out/p03.json" ] ||
  fail "--out-dir holds no report or calibration file of p03"
python3 - "$work/summary.csv" "$work/out" <<'PYTHON' || fail "the summary does not match the JSON"
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
with open(sys.argv[2], encoding="utf-8") as f:
    results = [json.loads(line) for line in f]
assert [r["file"] for r in rows] == [r["file"] for r in results], "order"
names = ["I(R,min)", "I(R,max)", "pH0", "dpH"]
for row, result in zip(rows, results):
    if "error" in result:
        assert row["status"] == "refused: " + result["error"], row
        assert row["pH0"] == "", row
        continue
    assert row["status"] == "fitted", row
    assert [float(row[n]) for n in names] == result["params"], row
    assert float(row["sum_of_squares"]) == result["sum_of_squares"], row
    assert float(row["r_squared"]) == result["analysis"]["r_squared"], row
    ses = [float(row["SE(" + n + ")"]) for n in names]
    assert ses == result["analysis"]["standard_errors"], row
PYTHON

# On a terminal (script(1) gives the program one) the same batch draws its
# progress bar on standard error.
if command -v script > /dev/null; then
  script -qec "'$program' --fit '$work/batch' --max-iters 100 --summary '$work/s2.csv' > /dev/null" \
    /dev/null > "$work/tty" 2>&1 || true
  grep -q "4/4 .* tables/s .* in all" "$work/tty" || fail "no progress bar on a terminal: $(cat "$work/tty")"
fi

# Least squares from the sigmoid's self-start.
run --fit "$examples/p01.txt" --method lm
[ "$status" -eq 0 ] || fail "--method lm ended with $status: $err"
[[ "$(sed -n 7p "$work/out")" == "Least squares converged after "*" iterations" ]] ||
  fail "--method lm does not say how least squares ended: $out"

# Calibrate over temperatures, then read at one and read pairs from a pipe.
run --fit-temperature "$examples/t01-temperatures.csv" --calibration "$work/temperature.json"
[ "$status" -eq 0 ] && [ -s "$work/temperature.json" ] ||
  fail "--fit-temperature ended with $status: $err"
[[ "$out" == "Reference temperature: 25.0 °C"* ]] || fail "unexpected --fit-temperature text: $out"
run --read "$work/temperature.json" --temperature 31.5 --json 2.0
[ "$status" -eq 0 ] || fail "--read --temperature ended with $status: $err"
[[ "$out" == '{"raw":2,"temperature":31.5,"ph":'* ]] || fail "unexpected reading at 31.5 °C: $out"
set +e
printf '2.0 31.5\r\n1.2,12\n' | "$program" --read "$work/temperature.json" --with-temperature \
  > "$work/out" 2> "$work/err"
status=$?
set -e
[ "$status" -eq 0 ] && [ "$(wc -l < "$work/out")" -eq 2 ] ||
  fail "--with-temperature ended with $status: $(cat "$work/out" "$work/err")"
run --read "$work/temperature.json" 2.0
[ "$status" -eq 2 ] && [ "$(wc -l < "$work/err")" -eq 1 ] ||
  fail "a temperature calibration read without a temperature ended with $status: $err"

echo "command line: all cases passed"
