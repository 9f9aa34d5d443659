#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"
# The browser page: its build, the WebAssembly runner against the native
# one, and the page in headless Chromium.
timeout 1800 bash "$root/scripts/web.sh" --test
bash "$root/packaging/check.sh"
