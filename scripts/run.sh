#!/usr/bin/env bash
# Builds the window program and starts it. It needs a display: without one
# it says so and shows how to start it under a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run.sh: there is no display to open the Torvella window on (DISPLAY is not set).
On a machine without a screen, start it under a virtual X display, e.g.
  xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/run.sh
(the headless runner, build/sim/torvella-sim, needs no display at all).
MSG
  exit 1
fi
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target torvella -j"$(nproc)"
exec "$root/build/ui/torvella" "$@"
