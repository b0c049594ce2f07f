#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its benchmarks need, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config clang-format qt6-base-dev libqt6sql6-sqlite qt6-charts-dev
          libqt6opengl6-dev qt6-translations-l10n libxlsxwriter-dev libsqlite3-dev sqlite3 libbenchmark-dev
          fonts-wqy-microhei fonts-arphic-uming fonts-wqy-zenhei fonts-liberation2
          xvfb xauth imagemagick poppler-utils unzip)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
