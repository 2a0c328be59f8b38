#!/usr/bin/env bash
# The title a real X server receives for the editor's window is exactly the editor's prefix
# and the document's path: nothing appended by the toolkit. Runs the editor under Xvfb.
set -euo pipefail
editor="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '标题\r\n正文\r\n' > "$dir/稿件.txt"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$0" "$1" &
  pid=$!
  for i in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "墨筏自媒体文章编辑器"; then break; fi
    sleep 0.1
  done
  xwininfo -root -tree | grep "墨筏自媒体文章编辑器" > "$2"
  kill $pid
' "$editor" "$dir/稿件.txt" "$dir/windows.txt"
expected="\"墨筏自媒体文章编辑器  -$dir/稿件.txt\":"
if ! grep -qF -- "$expected" "$dir/windows.txt"; then
  echo "expected a window titled $expected; the X server has:" >&2
  cat "$dir/windows.txt" >&2
  exit 1
fi
