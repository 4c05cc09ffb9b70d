#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
cd build
# The store and search tests also run against a private PostgreSQL server started for them.
QT_QPA_PLATFORM=offscreen ../scripts/with-postgres.sh ctest --output-on-failure -j2
