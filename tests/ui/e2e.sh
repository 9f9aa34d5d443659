#!/usr/bin/env bash
# End-to-end: starts the real program under a virtual X display, clicks
# "start / stop" and "one step" with xdotool and checks from screenshots
# that the run stops, steps once (twice over) and runs again.
#
#   e2e.sh PATH/TO/torvella [SCREENSHOT.png]
#
# With a second argument it also saves a picture of the running window.
# Installs nothing: scripts/deps.sh provides Xvfb, xauth, xdotool and
# ImageMagick.
set -euo pipefail

binary=$(readlink -f "$1")
screenshot=${2:+$(readlink -f -m "$2")}

for tool in xvfb-run xauth Xvfb xdotool /usr/bin/import /usr/bin/compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is missing; scripts/deps.sh installs it" >&2
    exit 1
  fi
done

if [ -z "${TORVELLA_E2E_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env TORVELLA_E2E_DISPLAY=1 bash "$0" "$binary" ${screenshot:+"$screenshot"}
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e: FAIL: $*" >&2
  exit 1
}

# Window coordinates of what is looked at and clicked (the design places
# the controls; without a window manager the window has no frame).
steps_label=(500 158 120 20)   # lbl_Steps inside "timesteps"
panel=(10 11 400 400)          # the drawing panel's client area
start_stop=(563 36)            # B_stop: 440 + 86 + 37, 8 + 16 + 12
one_step=(643 36)              # B_oneStep: 440 + 166 + 37

"$binary" >"$work/out.log" 2>&1 &
pid=$!

wid=
for _ in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --name '^Torvella$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$work/out.log")"
  sleep 0.2
done
[ -n "$wid" ] || fail "no window captioned Torvella within 60 s"

# Saves a crop of the window (x y w h) and prints the file's name (each
# call runs in a subshell, hence mktemp rather than a counter).
shot() {
  local f
  f=$(mktemp "$work/shotXXXXXX.png")
  /usr/bin/import -silent -window "$wid" -crop "${3}x${4}+${1}+${2}" +repage "$f" 2>/dev/null
  echo "$f"
}
same() { [ "$(/usr/bin/compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]; }
state() { shot "${steps_label[@]}"; }
both() {
  local a b
  a=$(shot "${steps_label[@]}")
  b=$(shot "${panel[@]}")
  local f
  f=$(mktemp "$work/bothXXXXXX.png")
  /usr/bin/convert "$a" "$b" -append "$f"
  echo "$f"
}
click() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}

# Waits until the counter and panel stop changing and then stay unchanged
# for a while; prints the settled picture.
settled() {
  local prev cur quiet=0
  prev=$(both)
  for _ in $(seq 1 120); do
    sleep 0.25
    cur=$(both)
    if same "$prev" "$cur"; then quiet=$((quiet + 1)); else quiet=0; fi
    prev=$cur
    [ $quiet -ge 8 ] && { echo "$cur"; return 0; }
  done
  return 1
}

# Waits until the counter shows something other than the given picture.
changes_from() {
  local cur
  for _ in $(seq 1 240); do
    cur=$(state)
    same "$1" "$cur" || { echo "$cur"; return 0; }
    sleep 0.25
  done
  return 1
}

# 1. The run starts by itself: the counter keeps changing.
first=$(state)
second=$(changes_from "$first") || fail "the step counter never changed after start"
changes_from "$second" >/dev/null || fail "the step counter changed only once after start"
echo "e2e: runs at start"

# 2. "start / stop" stops it: counter and panel settle and stay.
click "${start_stop[@]}"
stopped=$(settled) || fail "the run did not stop after \"start / stop\""
echo "e2e: stopped"

# 3. "one step" advances once, then everything stays still again; twice.
for k in 1 2; do
  before=$(state)
  click "${one_step[@]}"
  changes_from "$before" >/dev/null || fail "\"one step\" ($k) changed nothing"
  now=$(settled) || fail "the window kept changing after \"one step\" ($k)"
  same "$stopped" "$now" && fail "\"one step\" ($k) left the picture as it was"
  stopped=$now
done
echo "e2e: stepped once, twice"

# 4. "start / stop" again: it runs on.
click "${start_stop[@]}"
a=$(changes_from "$(state)") || fail "the run did not resume"
changes_from "$a" >/dev/null || fail "the run resumed for one change only"
echo "e2e: runs again"

kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$work/out.log")"

if [ -n "$screenshot" ]; then
  sleep 8  # let trails form
  /usr/bin/import -silent -window "$wid" "$screenshot"
  echo "e2e: window picture saved to $screenshot"
fi
echo "e2e: 4 passed, 0 failed"
