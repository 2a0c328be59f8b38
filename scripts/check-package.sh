#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would see it: its dependencies
# resolve, its desktop entry validates, and the packaged command line runs from the unpacked
# tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh
deb=$(ls build/mofa_*.deb | head -n1)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get install --simulate "./$deb" > /dev/null
desktop-file-validate packaging/mofa.desktop
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
test -f "$root/usr/share/applications/mofa.desktop"
test -f "$root/usr/share/icons/hicolor/scalable/apps/mofa.svg"
test -x "$root/usr/bin/mofa-editor"
"$root/usr/bin/mofa" --version
home=$(mktemp -d)
out=$(printf '  第一行\r\n\r\n  第二行  \r\n' | MOFA_HOME="$home" "$root/usr/bin/mofa" clean trim-lines |
  MOFA_HOME="$home" "$root/usr/bin/mofa" clean indent)
# libcurl is loaded at a command's first request, so the package must name it itself, and the
# packaged program must find it (a request to a closed local port fails after loading it).
dpkg-deb -f "$deb" Depends | grep -q 'libcurl4' || { echo "the package does not depend on libcurl4" >&2; exit 1; }
MOFA_HOME="$home" "$root/usr/bin/mofa" config set endpoints update_server http://127.0.0.1:9/
loaded=$(MOFA_HOME="$home" LD_DEBUG=files "$root/usr/bin/mofa" update 2>&1 || true)
if ! grep -q 'file=libcurl.so.4 .*dynamically loaded' <<< "$loaded"; then
  echo "packaged mofa did not load libcurl for a request" >&2
  exit 1
fi
rm -rf "$home"
case "$out" in
  *第一行*第二行*) ;;
  *) echo "packaged mofa clean gave: $out" >&2; exit 1 ;;
esac
echo "package $deb checked"
