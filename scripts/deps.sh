#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks
# need, but only those that are missing. Runs apt-get as root or via sudo.
set -euo pipefail

packages=(
  # toolchain and libraries
  g++ cmake make pkg-config zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the window
  qt6-base-dev libgl-dev fonts-dejavu-core
  # a face with Tahoma's widths for the window's 10-pixel captions
  fonts-dejavu-extra
  # window tests under a virtual display
  xvfb xauth xdotool x11-apps imagemagick
)
# Further groups may be appended by the files scripts/deps.d/*.list, one
# package a line.
here=$(cd "$(dirname "$0")" && pwd)
if [ -d "$here/deps.d" ]; then
  for list in "$here"/deps.d/*.list; do
    [ -e "$list" ] || continue
    while read -r p; do
      case "$p" in ''|'#'*) ;; *) packages+=("$p") ;; esac
    done < "$list"
  done
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
