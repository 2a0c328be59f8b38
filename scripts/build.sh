#!/usr/bin/env bash
# Installs what is missing, configures build/ once and builds incrementally.
# Usage: scripts/build.sh [cmake -D options...]; MOFA_TARGETS="a b" builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B build "$@"
fi
targets=()
for t in ${MOFA_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
