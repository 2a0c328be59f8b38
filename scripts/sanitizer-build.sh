#!/usr/bin/env bash
# Configures (once) and builds build-asan/: the core, the CLI, their test suites and the
# libFuzzer targets, compiled by clang with AddressSanitizer and UndefinedBehaviorSanitizer
# (no GUI). scripts/test-sanitizers.sh and scripts/fuzz.sh share it, so the core is compiled
# once for both. Optimised lightly with line tables only: enough for readable reports.
# Usage: scripts/sanitizer-build.sh [TARGET...]   (no target: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [ ! -f build-asan/CMakeCache.txt ]; then
  flags="-O1 -gline-tables-only -DNDEBUG"
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DMOFA_SANITIZE=ON -DMOFA_FUZZ=ON -DMOFA_BUILD_GUI=OFF -DMOFA_BUILD_TESTS=ON -DMOFA_BUILD_BENCH=OFF
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build-asan -j"$(nproc)" "${targets[@]}"
