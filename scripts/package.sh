#!/usr/bin/env bash
# Builds the editor and the command line in build/ (as scripts/build.sh does) and makes the
# Debian package (build/mofa_VERSION_ARCH.deb) there with CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
MOFA_TARGETS="mofa mofa-editor" scripts/build.sh
rm -f build/mofa_*.deb
(cd build && cpack -G DEB)
ls build/mofa_*.deb
