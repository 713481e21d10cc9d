#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The screenshots of the windows under docs/, made again by the end-to-end
# runs that drive each window, in a reader's folder (a home of its own under
# /tmp, the tables in ~/calibrations), so that no path of the machine that
# made them shows; on a virtual screen of 1600 x 1000 unless SCREEN says
# another size (such as 1280x800).
#
# Usage: scripts/screenshots.sh PROGRAM [OUT_FOLDER]   (OUT_FOLDER: docs/)
set -euo pipefail

program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$source_dir/docs}
e2e=$source_dir/e2e
lab=/tmp/kalvory-lab
rm -rf "$lab"
trap 'rm -rf "$lab"' EXIT
calibrations=$lab/calibrations
mkdir -p "$calibrations"
cp "$source_dir/examples/p01.txt" "$source_dir/examples/p02.txt" "$source_dir/examples/p09.txt" \
  "$source_dir/examples/t01-temperatures.csv" "$calibrations/"
export KALVORY_E2E_SCREEN=${SCREEN:-1600x1000}

"$e2e/details_and_read_window.sh" "$program" "$calibrations/p01.txt" "$calibrations/details"
"$e2e/temperature_window.sh" "$program" "$calibrations/t01-temperatures.csv" \
  "$calibrations/temperature"
"$e2e/convert_log.sh" "$program" "$calibrations/p09.txt" "$calibrations/deployment"
"$e2e/history_window.sh" "$program" "$calibrations/history"
"$e2e/recalibrate_window.sh" "$program" "$calibrations/p02.txt" "$calibrations/recalibrate"

cp "$calibrations/details/calibration-details.png" "$out/calibration-details.png"
cp "$calibrations/details/read-ph.png" "$out/read-ph.png"
cp "$calibrations/temperature/temperature-calibration.png" "$out/temperature-calibration.png"
cp "$calibrations/deployment/converted.png" "$out/convert-log-window.png"
cp "$calibrations/history/sensor-history.png" "$out/sensor-history.png"
cp "$calibrations/recalibrate/recalibrate.png" "$out/recalibrate-window.png"
echo "screenshots: written to $out"
