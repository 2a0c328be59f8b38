#!/usr/bin/env bash
# Installs the Debian packages the editor, its tests and its benchmarks need.
# Skips apt entirely when every package is already present, so a second run costs nothing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-multimedia-dev
  libcurl4-openssl-dev libssl-dev libpcre2-dev duktape-dev libcpp-httplib-dev
  libespeak-ng-dev espeak-ng-data libsoxr-dev
  libopencc-dev libopencc1.1 libopencc-data  # 简繁转换 (opened at run time) and its dictionaries
  libdtl-dev  # the character diff of the rewrite review
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev rapidjson-dev
  clang libclang-rt-14-dev  # the libFuzzer targets (MOFA_FUZZ)
  clang-format  # scripts/check-format.sh and scripts/format.sh
  fonts-wqy-microhei xvfb xauth
  openbox  # the window manager of the X tests of window sizes and stacking
  qt6-translations-l10n libqt6svg6 desktop-file-utils dpkg-dev x11-utils  # translations, the SVG icon, packaging
  adwaita-icon-theme  # the toolbar's icons outside a desktop session
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
