#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The install test: installs the build into a fresh prefix and checks the
# installed tree as a user and the desktop's tools see it: the program's
# version and a fit of an installed example, the window's and the PostgreSQL
# client's modules and that the program itself links neither, the desktop
# entry, the metainfo, the manual page and the icons.
#
# Usage: install_test.sh BUILD_DIR VERSION APP_ID WORK_FOLDER
set -euo pipefail

build=$1
version=$2
app_id=$3
work=$4

fail() {
  echo "install test: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"

program=$prefix/bin/kalvory
share=$prefix/share
[ -x "$program" ] || fail "no program at $program"

actual=$("$program" --version)
[ "$actual" = "kalvory $version" ] || fail "--version says '$actual', not 'kalvory $version'"

# The installed example gives the result its table is known for by the search.
example=$share/doc/kalvory/examples/p01.txt
[ -f "$example" ] || fail "no example at $example"
"$program" --fit "$example" --method simplex >"$work/p01.out" || fail "--fit of $example exited with $?"
expected='I(R,min): 0.421
I(R,max): 3.13
pH0: 6.805
dpH: 0.846
RMS Error: 2.4987E-02
Number of Iterations: 10000
No conversion after Max Iters'
# Today's result lines come first; the analysis of the fit follows them.
diff <(printf '%s\n' "$expected") <(head -n 7 "$work/p01.out") >&2 || fail "--fit of $example printed other lines"

# The program links neither Qt nor the PostgreSQL client nor OpenSSL, so that
# the command line starts fast; its modules do, each shows only its entry
# point, and each is the one the installed program finds (without_qt.sh opens
# both).
heavy=$(ldd "$program" | grep -E 'libQt6|libpq|libcrypto|libssl' || true)
[ -z "$heavy" ] || fail "the program links libraries that only its modules need: $heavy"
for module in kalvory-window:kalvory_window_main kalvory-certificate:kalvory_certificate_pdf \
  kalvory-postgres:kalvory_postgres_open; do
  file=$(find "$prefix" -name "${module%%:*}.so")
  [ -n "$file" ] || fail "${module%%:*}.so is not installed"
  [[ "$file" == "$prefix/lib"*"/kalvory/modules/${module%%:*}.so" ]] ||
    fail "$file is not in the library folder's kalvory/modules"
  exports=$(nm -D --defined-only --extern-only "$file" | awk '{ print $3 }')
  [ "$exports" = "${module#*:}" ] || fail "$file shows other symbols: $exports"
done
"$(dirname "$0")/../e2e/without_qt.sh" "$program" "$work/without_qt" true ||
  fail "the installed program does not find its modules"

for file in "applications/$app_id.desktop" "metainfo/$app_id.metainfo.xml" \
  "icons/hicolor/scalable/apps/$app_id.svg" "man/man1/kalvory.1.gz" \
  doc/kalvory/README.md doc/kalvory/copyright doc/kalvory/changelog.gz \
  doc/kalvory/calibration-file.schema.json doc/kalvory/certificate.schema.json \
  doc/kalvory/examples/t01-temperatures.csv; do
  [ -f "$share/$file" ] || fail "share/$file is not installed"
done
for size in 48 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] || fail "no ${size} px icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dimensions=$(od -An -tu4 --endian=big -j16 -N8 "$icon" | xargs)
  [ "$dimensions" = "$size $size" ] || fail "$icon is not $size x $size but $dimensions"
done

desktop-file-validate "$share/applications/$app_id.desktop" || fail "the desktop entry is not valid"
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "the desktop entry names another icon"

appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "the metainfo is not valid: $(cat "$work/appstream.log")"
grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo has no release $version"

# groff writes every warning to standard error; a clean page writes nothing.
warnings=$(zcat "$share/man/man1/kalvory.1.gz" | groff -ww -man -z 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
zcat "$share/man/man1/kalvory.1.gz" | grep -q "Kalvory $version" || fail "the manual page is not of $version"
zcat "$share/doc/kalvory/changelog.gz" | head -n 1 | grep -q "^kalvory ($version)" ||
  fail "the changelog does not start with $version"

echo "install test: the tree installed in $prefix is complete and valid"
