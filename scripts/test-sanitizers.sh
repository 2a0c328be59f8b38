#!/usr/bin/env bash
# Builds the core, the CLI and every Qt-free test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (scripts/sanitizer-build.sh, no GUI) and runs every
# suite labelled core under them: each suite added with mofa_add_gtest carries that label, so
# new folders join by themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without the GUI the default target is the core, the CLI, the test programs and the fuzzers.
scripts/sanitizer-build.sh

cd build-asan
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# --no-tests=error: a label that matches nothing is a broken step, not a pass.
ctest --output-on-failure -j"$(nproc)" --timeout 600 --no-tests=error -L '^core$'
