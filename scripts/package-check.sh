#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/), checks its desktop entry and
# metainfo, installs it, starts the installed program headless with a temporary home, and
# removes it again. Needs root (or sudo) for the install.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The install tree runs from wherever it is laid out.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/prefix" > /dev/null
run_headless() { # program, home: runs it for a few seconds; the data folder must appear
  local program=$1 home=$2
  mkdir -p "$home/run" && chmod 700 "$home/run"
  set +e
  HOME="$home" XDG_DATA_HOME= XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen timeout 5 "$program"
  local status=$?
  set -e
  [ "$status" -eq 124 ] || { echo "$program ended by itself ($status)"; return 1; }
  for f in SkyChart.BMP SkyChart.projection SkyDB.mdb; do
    [ -s "$home/.local/share/Vellumsky/$f" ] || { echo "$program made no $f in the data folder"; return 1; }
  done
}
run_headless "$stage/prefix/bin/vellumsky" "$stage/home-staged"
"$stage/prefix/bin/vellumsky-tool" --version

(cd "$build" && rm -f vellumsky_*.deb && cpack -G DEB > /dev/null)
deb=$(ls "$build"/vellumsky_*.deb)
echo "package: $deb"
mkdir -p "$stage/deb" && dpkg-deb -x "$deb" "$stage/deb"
desktop-file-validate "$stage"/deb/usr/share/applications/*.desktop
# Licence, manual pages, completion and what the package asks for.
for f in usr/share/doc/vellumsky/copyright usr/share/doc/vellumsky/observers-guide.html usr/share/man/man1/vellumsky.1.gz usr/share/man/man1/vellumsky-tool.1.gz \
         usr/share/bash-completion/completions/vellumsky-tool usr/share/vellumsky/imo-radiant-ephemeris.csv; do
  [ -s "$stage/deb/$f" ] || { echo "the package has no $f"; exit 1; }
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$stage/deb/usr/share/doc/vellumsky/copyright" \
  || { echo "the copyright file is not machine-readable"; exit 1; }
for data in showers.csv imo-radiant-ephemeris.csv SkyChart.BMP; do
  grep -q "$data" "$stage/deb/usr/share/doc/vellumsky/copyright" || { echo "the copyright file does not name $data"; exit 1; }
done
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$stage"/deb/usr/share/metainfo/*.metainfo.xml \
  || { echo "the metainfo names no GPL-3.0-or-later"; exit 1; }
for page in vellumsky vellumsky-tool; do
  MANWIDTH=100 man -l "$stage/deb/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "$page" || { echo "man $page shows nothing"; exit 1; }
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in libqt6sql6-psql xplanet fonts-wine astrometry.net astrometry-data-tycho2-10-19; do
  [[ ", $recommends," == *", $p,"* ]] || { echo "the package does not recommend $p (Recommends: $recommends)"; exit 1; }
done
appstreamcli validate --no-net "$stage"/deb/usr/share/metainfo/*.metainfo.xml

if dpkg -s vellumsky > /dev/null 2>&1; then
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y vellumsky > /dev/null
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "$(realpath "$deb")" > "$stage/install.log" \
  || { cat "$stage/install.log"; exit 1; }
run_headless /usr/bin/vellumsky "$stage/home-installed"
vellumsky --version
man -w vellumsky-tool > /dev/null || { echo "man vellumsky-tool finds no page"; exit 1; }
# The tool's completion, as bash-completion loads it.
[ "$(bash -c 'source /usr/share/bash-completion/completions/vellumsky-tool; COMP_WORDS=(vellumsky-tool exp); COMP_CWORD=1; _vellumsky_tool; echo "${COMPREPLY[*]}"')" = export-imo ] \
  || { echo "the installed completion does not complete vellumsky-tool's commands"; exit 1; }
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y vellumsky > /dev/null
if [ -e /usr/bin/vellumsky ] || dpkg -s vellumsky > /dev/null 2>&1; then echo "vellumsky is still installed"; exit 1; fi
echo "package installs, runs and is removed"
