#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need.
# Idempotent: installs only what is missing, and does nothing when all is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  # A second ./test.sh compiles only what changed.
  ccache
  qt6-base-dev libgl-dev
  # The details window's plots.
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  # A test reads the batch summary back with Python's csv module; another
  # checks the calibration files against their JSON Schema.
  python3 python3-jsonschema
  libgtest-dev libgmock-dev libbenchmark-dev
  # The benchmarks' peers (bench/peers), never built into the program: Ceres
  # Solver's TinySolver header and fast_float.
  libceres-dev libfast-float-dev
  libeigen3-dev libboost-dev nlohmann-json3-dev
  # The history: SQLite's and PostgreSQL's own clients, SHA-256 from nettle
  # (a small library that costs the program's start nothing), and a PostgreSQL
  # server for the tests.
  libsqlite3-dev libpq-dev nettle-dev postgresql
  # Log time stamps: strftime-style parsing and IANA time zones on the
  # system's time-zone database.
  libhowardhinnant-date-dev tzdata
  xvfb xauth xdotool x11-apps
  fonts-liberation2 fonts-dejavu-core
  # A certificate's PDF embeds DejaVu Sans (fonts-dejavu-core, above); its test
  # reads the PDF back with poppler's pdftotext, pdfinfo and pdffonts.
  poppler-utils
  # The install test's checks of the desktop entry, the metainfo and the manual page.
  desktop-file-utils appstream groff
  # `cpack -G DEB` (dependencies by dpkg-shlibdeps, which needs file) and the
  # package's check with lintian.
  dpkg-dev file lintian
  # The fuzz targets are built with clang and its libFuzzer runtime.
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
