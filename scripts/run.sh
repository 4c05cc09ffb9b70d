#!/usr/bin/env bash
# Installs, builds and starts Vellumsky on its default chart and database (in the per-user data
# folder, ~/.local/share/Vellumsky, made on first start).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
exec build/bin/vellumsky
