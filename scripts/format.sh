#!/usr/bin/env bash
# Formats every C++ file git tracks under src/, tests/, bench/ and fuzz/ in place with
# clang-format and the committed .clang-format. Reformatting goes in a commit of its own.
# Usage: scripts/format.sh [--check]
#   --check  changes nothing; lists the files that are not formatted and fails if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
scripts/install-deps.sh

# Git pathspecs: * matches across folders, so src/*.cpp is every .cpp below src/.
mapfile -t files < <(git ls-files -- {src,tests,bench,fuzz}/'*.h' {src,tests,bench,fuzz}/'*.cpp')
if [ ${#files[@]} -eq 0 ]; then
  echo "No C++ files tracked under src/, tests/, bench/ or fuzz/." >&2
  exit 1
fi

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 clang-format -i --style=file
  echo "Formatted ${#files[@]} files with $(clang-format --version)."
  exit 0
fi

unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror --style=file "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done
if [ ${#unformatted[@]} -eq 0 ]; then
  echo "All ${#files[@]} files are formatted ($(clang-format --version))."
  exit 0
fi
printf '%s\n' "${unformatted[@]}"
# What would change, to read in a CI log; the start of it is enough to see the kind of fault.
for f in "${unformatted[@]}"; do
  clang-format --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - || true
done | head -n 200
echo "${#unformatted[@]} of ${#files[@]} files are not formatted as .clang-format asks" \
  "($(clang-format --version)); scripts/format.sh formats them." >&2
exit 1
