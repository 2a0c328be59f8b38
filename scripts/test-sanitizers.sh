#!/usr/bin/env bash
# Builds the core and its test suites with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the core suites (text, platform, net, editor, update, rewrite) under them. The
# GUI and the CLI are left out to keep the step short.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
core_folders=(text platform net editor update rewrite)

if [ ! -f build-asan/CMakeCache.txt ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOFA_SANITIZE=ON -DMOFA_BUILD_GUI=OFF \
    -DMOFA_BUILD_TESTS=ON -DMOFA_BUILD_BENCH=OFF
fi

# The test programs of the core folders, as their CMakeLists name them.
targets=()
for folder in "${core_folders[@]}"; do
  while read -r name; do
    targets+=("$name")
  done < <(sed -n 's/^mofa_add_gtest(\([A-Za-z0-9_]*\).*/\1/p' "tests/$folder/CMakeLists.txt")
done
cmake --build build-asan -j"$(nproc)" --target "${targets[@]}"

labels="^($(IFS='|'; echo "${core_folders[*]}"))$"
cd build-asan
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --output-on-failure -j"$(nproc)" --timeout 600 -L "$labels"
