#!/usr/bin/env bash
# The browser page: builds it into build/web/ with Emscripten and serves it
# on http://localhost:8000.
#
#   bash scripts/web.sh           build, then serve (Ctrl-C ends it)
#   bash scripts/web.sh --build   build only
#   bash scripts/web.sh --test    build, then compare the WebAssembly runner
#                                 with the native one, check its handling of
#                                 files, and test the page in headless
#                                 Chromium (needs build/sim/torvella-sim)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/web"
mode=${1:-serve}

for tool in emcc emcmake node; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run bash scripts/deps.sh first" >&2; exit 1; }
done
# Debian's emcc runs its JavaScript tools with the node on the PATH; the
# acorn modules they load are Debian's, in its node module folder.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${WEB_JOBS:-$(nproc)}
export EMCC_CORES=${EMCC_CORES:-$jobs}

emcmake cmake -S "$root/web" -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"$jobs"

# What a browser transfers: every file the page loads, gzip-compressed.
size=0
for f in index.html style.css page.js worker.js chart.js torvella.js torvella.wasm; do
  size=$((size + $(gzip -9 -c "$out/$f" | wc -c)))
done
echo "page: $out/index.html, $((size / 1024)) KB compressed ($(wc -c <"$out/torvella.wasm") bytes of wasm)"

case "$mode" in
  --build) ;;
  --test)
    native="$root/build/sim/torvella-sim"
    [ -x "$native" ] || { echo "$native is missing: build the runner first" >&2; exit 1; }
    timeout 900 bash "$root/web/tests/compare_runner.sh" "$native" "$out/torvella-sim.js"
    timeout 600 /usr/bin/python3 "$root/web/tests/node_runner_test.py" --runner "$out/torvella-sim.js"
    timeout 600 /usr/bin/python3 "$root/web/tests/browser_test.py" --native "$native" --page "$out" \
      --screenshot "$out/web.png"
    ;;
  serve|--serve)
    echo "serving on http://localhost:8000/ (Ctrl-C stops)"
    cd "$out" && exec /usr/bin/python3 -m http.server 8000 --bind 127.0.0.1
    ;;
  *) echo "usage: bash scripts/web.sh [--build|--test]" >&2; exit 2 ;;
esac
