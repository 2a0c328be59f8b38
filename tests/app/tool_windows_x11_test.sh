#!/usr/bin/env bash
# Runs tool_windows_x11_test on an X server with openbox as window manager (sizes, frames
# and stacking are the manager's business) at the screen sizes a writer may have.
set -euo pipefail
test_binary="$1"
export QT_QPA_PLATFORM=xcb
for size in 800x600 1024x768 1280x800; do
  echo "== screen $size"
  xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    for i in $(seq 1 50); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then break; fi
      sleep 0.1
    done
    status=0
    "$0" || status=$?
    kill $wm 2>/dev/null || true
    exit $status
  ' "$test_binary"
done
