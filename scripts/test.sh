#!/usr/bin/env bash
# Builds everything and runs every test: the manual's checks, CTest, the
# browser page's and the Debian package's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
# The manual: built with warnings as errors, its file formats held to the
# runner's, its examples run. Before CTest, whose install test then checks
# the installed manual too.
bash "$root/scripts/docs.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"
# The browser page: its build, the WebAssembly runner against the native
# one, and the page in headless Chromium.
timeout 1800 bash "$root/scripts/web.sh" --test
bash "$root/packaging/check.sh"
