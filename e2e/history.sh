#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sensor's life through the built program, as a shell sees it: calibrate,
# keep the calibration in the history (history add, and --fit --sensor), list,
# drift, export the latest and read with it; the default file under
# XDG_DATA_HOME, KALVORY_HISTORY and the exit statuses. Then the same on the
# PostgreSQL test server, through the program's PostgreSQL module, when there
# is one.
#
# Usage: history.sh PROGRAM EXAMPLES_FOLDER WORK_FOLDER
set -euo pipefail

program=$1
examples=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "history: $*" >&2
  exit 1
}

# Runs the program without a display, with the history's variables of this
# script only; sets status, out and err.
run() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u KALVORY_HISTORY HOME="$work/home" \
    XDG_DATA_HOME="$work/data" TZ=Europe/Berlin "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

for table in p01 p02 p03; do
  run "$program" --fit "$examples/$table.txt" --calibration "$work/$table.json"
  [ "$status" -eq 0 ] || fail "the fit of $table ended with $status: $err"
done

# The life of one sensor in the default history. Local times are Berlin's.
run "$program" history add "$work/p01.json" --sensor PSt3-0417 --operator ann \
  --at 2024-01-08T10:15
[ "$status" -eq 0 ] && [ "$out" = "1" ] || fail "the first add ended with $status: $out $err"
[ -f "$work/data/kalvory/history.sqlite" ] || fail "the default history file was not made"
run "$program" history add "$work/p02.json" --sensor PSt3-0417 --at 2024-02-08T09:15:00Z
[ "$out" = "2" ] || fail "the second add printed: $out $err"
run "$program" history add "$work/p03.json" --sensor PSt3-0417 --at 2024-03-08T09:15:00Z
[ "$out" = "3" ] || fail "the third add printed: $out $err"
run "$program" history add "$work/p03.json" --sensor PSt3-0417
[ "$status" -eq 2 ] && [ -z "$out" ] && [[ "$err" == *"as entry 3"* ]] ||
  fail "adding a file twice ended with $status: $err"

run "$program" history list --sensor PSt3-0417 --json
[ "$status" -eq 0 ] && [ "$(wc -l < "$work/out")" -eq 3 ] || fail "list --json: $status $out"
[[ "$(head -n 1 "$work/out")" == '{"id":1,"sensor":"PSt3-0417","created":"2024-01-08T09:15:00Z","kind":"full","operator":"ann",'* ]] ||
  fail "unexpected first entry (local 10:15 in Berlin is 09:15 UTC): $out"

run "$program" history drift --sensor PSt3-0417 --json --now 2024-03-09T00:00:00Z
[ "$status" -eq 0 ] || fail "drift ended with $status: $err"
python3 - "$work/out" <<'PYTHON' || fail "unexpected drift: $out"
import json, sys
report = json.load(open(sys.argv[1]))
assert list(report) == ["sensor", "calibrations", "parameters", "flags", "latest", "next_due"]
assert report["calibrations"] == 3
assert list(report["parameters"]) == ["I(R,min)", "I(R,max)", "pH0", "dpH"]
# Three calibrations are too few to tell a step from the drift line; the
# examples' pH0 (6.805, 6.321, 7.447) moves far more than a sensor may.
assert "drift" in [flag["code"] for flag in report["flags"]]
assert [p["entries"] for p in report["parameters"].values()] == [3, 3, 3, 3]
assert report["latest"] == "2024-03-08T09:15:00Z"
PYTHON

run "$program" history latest --sensor PSt3-0417 "$work/latest.json"
[ "$status" -eq 0 ] && cmp -s "$work/latest.json" "$work/p03.json" ||
  fail "the latest calibration is not p03's file, byte for byte: $err"
run "$program" --read "$work/latest.json" 1.0
run_direct=$out
run "$program" --read "$work/p03.json" 1.0
[ "$out" = "$run_direct" ] || fail "the exported file reads otherwise than the fit's: $run_direct"

run "$program" history retire 3 --reason "wrong buffer"
[ "$status" -eq 0 ] || fail "retire ended with $status: $err"
run "$program" history latest --sensor PSt3-0417 "$work/latest.json"
cmp -s "$work/latest.json" "$work/p02.json" || fail "after retiring 3 the latest is not 2"

# A fit keeps its calibration itself: its result on standard output as without
# --sensor, the entry's number on standard error, and the kept file byte for
# byte the one --calibration wrote.
run "$program" --fit "$examples/p04.txt"
plain_fit=$out
run "$program" --fit "$examples/p04.txt" --sensor PSt3-0418 --operator ann --note "new foil" \
  --calibration "$work/p04.json"
[ "$status" -eq 0 ] || fail "--fit --sensor ended with $status: $err"
[ "$out" = "$plain_fit" ] || fail "--fit --sensor printed another result: $out"
[ "$err" = "Kept as entry 4 in the history file $work/data/kalvory/history.sqlite." ] ||
  fail "--fit --sensor said: $err"
run "$program" history export 4 "$work/p04-kept.json"
cmp -s "$work/p04-kept.json" "$work/p04.json" || fail "the kept calibration is not the fit's file"
run "$program" history show 4 --json
[[ "$out" == '{"id":4,"sensor":"PSt3-0418",'*'"kind":"full","operator":"ann","note":"new foil",'* ]] ||
  fail "unexpected entry of --fit --sensor: $out"
# Neither a batch nor a table that cannot be fitted adds anything.
mkdir -p "$work/tables"
cp "$examples/p05.txt" "$examples/p06.txt" "$work/tables/"
run "$program" --fit "$work/tables" --sensor PSt3-0418
[ "$status" -eq 2 ] && [[ "$err" == "kalvory: --sensor keeps the calibration of one table"* ]] ||
  fail "a batch with --sensor ended with $status: $err"
printf '4.1 0.35\r\n6.2 0.9\r\n' > "$work/too-few.txt"
run "$program" --fit "$work/too-few.txt" --sensor PSt3-0418
[ "$status" -eq 2 ] || fail "a table that cannot be fitted, with --sensor, ended with $status: $err"
run "$program" history list --sensor PSt3-0418 --csv
[ "$(wc -l < "$work/out")" -eq 2 ] || fail "only the one fitted table should be kept: $out"

run "$program" history show 9
[ "$status" -eq 2 ] && [[ "$err" == "kalvory: there is no entry 9 in the history file"* ]] ||
  fail "an unknown entry ended with $status: $err"
run "$program" history list --history "$work/nowhere/history.sqlite"
[ "$status" -eq 1 ] && [ ! -e "$work/nowhere" ] || fail "a missing history ended with $status: $err"
run env KALVORY_HISTORY="$work/other.sqlite" "$program" history add "$work/p01.json" --sensor S2
[ "$status" -eq 0 ] && [ -f "$work/other.sqlite" ] || fail "KALVORY_HISTORY was not used: $err"

# An address that libpq cannot read is refused by the PostgreSQL module with
# status 2, whether or not there is a server: the refusal crosses from the
# module to the program as it is.
run "$program" history list --history 'postgresql://lab@[db.example/kalvory'
[ "$status" -eq 2 ] && [[ "$err" == "kalvory: the PostgreSQL address is not a connection URI"* ]] ||
  fail "an address libpq cannot read ended with $status: $err"

# The same on a PostgreSQL database, in a schema of its own on the test server.
if [ -z "${KALVORY_TEST_POSTGRES_URI:-}" ]; then
  [ -z "${KALVORY_TEST_POSTGRES_REQUIRED:-}" ] || fail "no PostgreSQL server (KALVORY_TEST_POSTGRES_URI)"
  echo "history: all cases passed; no PostgreSQL server, so none on PostgreSQL"
  exit 0
fi
schema="kalvory_e2e_$$"
export PGOPTIONS="-c client_min_messages=warning"
psql -q "$KALVORY_TEST_POSTGRES_URI" -c "CREATE SCHEMA $schema"
trap 'psql -q "$KALVORY_TEST_POSTGRES_URI" -c "DROP SCHEMA $schema CASCADE"' EXIT
lab="$KALVORY_TEST_POSTGRES_URI&options=-csearch_path%3D$schema"
run env KALVORY_HISTORY="$lab" "$program" history add "$work/p01.json" --sensor PSt3-0417
[ "$status" -eq 0 ] && [ "$out" = "1" ] || fail "an add on PostgreSQL ended with $status: $err"
run env KALVORY_HISTORY="$lab" "$program" history export 1 "$work/from-postgres.json"
cmp -s "$work/from-postgres.json" "$work/p01.json" || fail "PostgreSQL gave another file back: $err"
run env KALVORY_HISTORY="$lab" "$program" history add "$work/p01.json" --sensor PSt3-0417
[ "$status" -eq 2 ] && [[ "$err" == *"the PostgreSQL database"*"as entry 1"* ]] ||
  fail "adding a file twice on PostgreSQL ended with $status: $err"
run env KALVORY_HISTORY="$lab" "$program" --fit "$examples/p02.txt" --sensor PSt3-0417 \
  --calibration "$work/p02-lab.json"
[ "$status" -eq 0 ] && [[ "$err" == "Kept as entry 2 in the PostgreSQL database "*"." ]] ||
  fail "--fit --sensor on PostgreSQL ended with $status: $err"
run env KALVORY_HISTORY="$lab" "$program" history export 2 "$work/p02-from-lab.json"
cmp -s "$work/p02-from-lab.json" "$work/p02-lab.json" || fail "PostgreSQL kept another file: $err"

echo "history: all cases passed, on SQLite and on PostgreSQL"
