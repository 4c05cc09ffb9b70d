#!/usr/bin/env bash
# Installs, builds and starts Vellumsky on its default chart and database (in the per-user data
# folder, ~/.local/share/Vellumsky, made on first start). Builds the programs only: the tests and
# benchmarks are built by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target programs
exec build/bin/vellumsky
