#!/usr/bin/env bash
# Installs what Vellumsky needs to build, run and test on Debian 12; skips what is there.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  libgtest-dev libbenchmark-dev libsqlite3-dev sqlite3
  xplanet imagemagick xvfb xauth fonts-dejavu-core fonts-wine
  liberfa-dev dpkg-dev file desktop-file-utils appstream
  libqt6sql6-psql libpq-dev postgresql qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  help2man bash-completion man-db libxcb1-dev mdbtools-dev mdbtools binutils
  astrometry.net astrometry-data-tycho2-10-19 wcslib-dev libcfitsio-dev libexif-dev qt6-image-formats-plugins
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
