#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNG sizes from its SVG. The PNGs are kept in
# the repository, so that building needs no SVG renderer; run this after
# changing the SVG (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"

for size in 48 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" org.kalvory.Kalvory.svg \
    --output "${size}x${size}/org.kalvory.Kalvory.png"
done
