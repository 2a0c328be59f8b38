#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-asan/fuzz/ and runs each for SECONDS (default
# 60) on a copy of its corpus under fuzz/corpus, so the inputs a run discovers stay out of the
# tree. A crash, a sanitizer report, a leak or an input that takes longer than the per-input
# limit fails the run; the failing input is kept in build-asan/fuzz/artifacts/ and printed in
# Base64, because a CI machine's files are gone once the run ends.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
fuzzers=(json_parse_fuzzer:json regex_execute_fuzzer:regex)

scripts/sanitizer-build.sh "${fuzzers[@]%%:*}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$PWD/build-asan/fuzz/artifacts"
mkdir -p "$artifacts"

status=0
for entry in "${fuzzers[@]}"; do
  name="${entry%%:*}"
  corpus="$work/$name"
  cp -r "fuzz/corpus/${entry#*:}" "$corpus"
  echo "== $name: ${seconds} s from $(ls "$corpus" | wc -l) corpus inputs"
  rm -f "$artifacts/$name"-*
  # The fuzzer reports every input that finds something new; the log keeps that, the console
  # gets the totals or, on failure, the report.
  log="build-asan/fuzz/$name.log"
  # -timeout: one input running 25 s is a hang (a frozen window in the editor), not slowness.
  if "build-asan/fuzz/$name" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$corpus" >"$log" 2>&1; then
    grep -E '^(Done|stat::)' "$log" || true
  else
    status=1
    tail -n 200 "$log"
    for input in "$artifacts/$name"-*; do
      [ -f "$input" ] || continue
      echo "== $name failed on $input (build-asan/fuzz/$name FILE runs it again; Base64 follows):"
      base64 "$input"
    done
  fi
done
exit "$status"
