#!/usr/bin/env bash
# Builds the editor and the command line in build-package/ and makes the Debian package
# (mofa_VERSION_ARCH.deb) there with CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -f build-package/CMakeCache.txt ]; then
  cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMOFA_BUILD_TESTS=OFF -DMOFA_BUILD_BENCH=OFF
fi
cmake --build build-package -j"$(nproc)" --target mofa mofa-editor
(cd build-package && cpack -G DEB)
ls build-package/mofa_*.deb
