#!/usr/bin/env bash
# The browser page: builds it into build/web/ with Emscripten and serves it
# on http://localhost:8000.
#
#   bash scripts/web.sh           build, then serve (Ctrl-C ends it)
#   bash scripts/web.sh --build   build only
#   bash scripts/web.sh --test    build, then compare the WebAssembly runner
#                                 with the native one, check its handling of
#                                 files, and test the page in headless
#                                 Chromium (needs build/sim/torvella-sim and
#                                 the manual, bash scripts/docs.sh)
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

# The page's "about" link opens the manual served beside it, in manual/: a
# copy of the one scripts/docs.sh built, with the JavaScript the installed
# manual links from Debian's packages copied in, so that the page's folder
# can be served anywhere. Without a built manual, manual/ says how to build it.
manual=$root/build/docs/html
rm -rf "$out/manual.new"
if [ -f "$manual/index.html" ]; then
  cp -rL "$manual" "$out/manual.new"
else
  mkdir -p "$out/manual.new"
  cat >"$out/manual.new/index.html" <<'PAGE'
<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Torvella: the manual is not built</title></head>
<body><p>The manual was not built when this page was. In the source tree,
<code>bash scripts/docs.sh</code> builds it, and <code>bash scripts/web.sh</code>
then serves it here.</p></body></html>
PAGE
fi
rm -rf "$out/manual"
mv "$out/manual.new" "$out/manual"

# What a browser transfers: every file the page loads, gzip-compressed.
size=0
for f in index.html style.css page.js worker.js engine_worker.js measures_worker.js chart.js torvella.mjs about.js sw.js \
    manifest.webmanifest icon.svg sweep.js sweep_worker.js sweep_panel.js engine_module.js torvella.js torvella.wasm; do
  size=$((size + $(gzip -9 -c "$out/$f" | wc -c)))
done
echo "page: $out/index.html, $((size / 1024)) KB compressed ($(wc -c <"$out/torvella.wasm") bytes of wasm)"

case "$mode" in
  --build) ;;
  --test)
    native="$root/build/sim/torvella-sim"
    [ -x "$native" ] || { echo "$native is missing: build the runner first" >&2; exit 1; }
    [ -f "$manual/index.html" ] || { echo "the manual is missing: bash scripts/docs.sh builds it" >&2; exit 1; }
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
