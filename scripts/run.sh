#!/usr/bin/env bash
# Installs, builds and starts Vellumsky on its default chart and database (build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
exec build/bin/vellumsky
