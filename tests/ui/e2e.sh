#!/usr/bin/env bash
# End-to-end: starts the real program under a virtual X display, clicks
# "start / stop" and "one step" with xdotool and checks from screenshots
# that the run stops, steps once (twice over) and runs again.
#
#   e2e.sh PATH/TO/torvella [SCREENSHOT.png [MEASURES.png]]
#
# Then two more runs: with --seed and --paused, N presses of "one step"
# show on the panel exactly the runner's picture after N steps; flat out
# (--speed max) the window still stops on a click, and what it saves with
# Ctrl+S and Ctrl+E through the file dialog is byte for byte what the
# runner writes for the same seed and step. The runner is taken from
# TORVELLA_SIM or from beside the window's build.
#
# Then a picture saved while the world runs, with the dialog left open
# for a while, is the runner's picture of the step its offered name gives;
# last, a flat-out run with the measures view open shows every measure's
# variation (each colour on many rows of its plot, none a flat line along
# the bottom), stops and saves.
#
# With a second argument it also saves a picture of the running window,
# with a third one of the measures view after the flat-out run, the
# pointer resting on a step.
# Installs nothing: scripts/deps.sh provides Xvfb, xauth, xdotool and
# ImageMagick.
set -euo pipefail

binary=$(readlink -f "$1")
screenshot=${2:+$(readlink -f -m "$2")}
measures_shot=${3:+$(readlink -f -m "$3")}
sim=${TORVELLA_SIM:-$(dirname "$binary")/../sim/torvella-sim}
[ -x "$sim" ] || { echo "e2e: the runner $sim is missing; build torvella-sim or set TORVELLA_SIM" >&2; exit 1; }
sim=$(readlink -f "$sim")

for tool in xvfb-run xauth Xvfb xdotool /usr/bin/import /usr/bin/compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is missing; scripts/deps.sh installs it" >&2
    exit 1
  fi
done

if [ -z "${TORVELLA_E2E_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env TORVELLA_E2E_DISPLAY=1 TORVELLA_SIM="$sim" bash "$0" "$binary" \
    ${screenshot:+"$screenshot"} ${measures_shot:+"$measures_shot"}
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

# With TORVELLA_E2E_FAILSHOT set, a failure also saves the whole screen
# there, which shows the dialog or window the test was waiting on.
fail() {
  echo "e2e: FAIL: $*" >&2
  if [ -n "${TORVELLA_E2E_FAILSHOT:-}" ]; then
    /usr/bin/import -silent -window root "$TORVELLA_E2E_FAILSHOT" 2>/dev/null || true
  fi
  exit 1
}

# Window coordinates of what is looked at and clicked (the design places
# the controls; without a window manager the window has no frame).
steps_label=(500 158 120 20)   # lbl_Steps inside "timesteps"
panel=(10 11 400 400)          # the drawing panel's client area
start_stop=(563 36)            # B_stop: 440 + 86 + 37, 8 + 16 + 12
one_step=(643 36)              # B_oneStep: 440 + 166 + 37

# Starts the program with the given options and waits for its window.
launch() {
  "$binary" "$@" >"$work/out.log" 2>&1 &
  pid=$!
  wid=
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Torvella$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$work/out.log")"
    sleep 0.2
  done
  [ -n "$wid" ] || fail "no window captioned Torvella within 60 s"
}
quit() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  sleep 0.5
}

launch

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
quit

# 5. Parity: --seed and --paused, then N presses of "one step".
seed=20261216
n=7
launch --seed $seed --paused
settled >/dev/null || fail "the paused window kept changing"
for _ in $(seq 1 $n); do click "${one_step[@]}"; sleep 0.1; done
settled >/dev/null || fail "the window kept changing after $n steps"
"$sim" --seed $seed --steps $n --png "$work/sim.png" 2>/dev/null
/usr/bin/convert "$work/sim.png" -crop 400x400+0+0 +repage "$work/sim-panel.png"
panel_now=$(shot "${panel[@]}")
same "$panel_now" "$work/sim-panel.png" ||
  fail "the panel after $n steps differs from torvella-sim --seed $seed --steps $n --png"
echo "e2e: the panel after $n steps is the runner's picture"
quit

# Saves through the file dialog opened by a shortcut: the dialog's name
# field takes the path, Return saves.
# The visible window named exactly $1, waited for up to 20 s.
find_dialog() {
  local id=
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Presses Return until the dialog named $1 has gone, at most three times.
# The name field's completion list can open after the typing, once the
# listing of the folder typed arrives (late under load); a Return then
# only closes the list, as it would for a user, who presses it again.
confirm() {
  local attempt
  for attempt in 1 2 3; do
    sleep 0.5
    xdotool key Return
    for _ in $(seq 1 40); do
      if ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then
        [ "$attempt" -gt 1 ] && echo "e2e: \"$1\" took Return $attempt times" >&2
        return 0
      fi
      sleep 0.2
    done
  done
  return 1
}

save_as() {
  local keys=$1 path=$2 dialog=
  # Without a window manager the keyboard follows the pointer: click the
  # window where a click does nothing else, which also makes it active.
  click 560 170
  sleep 0.3
  xdotool key "$keys"
  dialog=$(find_dialog "$3") || fail "no \"$3\" dialog after $keys"
  sleep 0.5
  xdotool mousemove --window "$dialog" 5 5
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 5 "$path"
  confirm "$3" || fail "the \"$3\" dialog stayed open after Return for $path"
  for _ in $(seq 1 100); do
    [ -s "$path" ] && return 0
    sleep 0.2
  done
  fail "$path was not written through the \"$3\" dialog"
}

# 6. Flat out: runs, stops on a click, and saves what the runner writes.
launch --seed $((seed + 1)) --speed max
sleep 3
click "${start_stop[@]}"
settled >/dev/null || fail "the flat-out run did not stop after \"start / stop\""
save_as ctrl+e "$work/window.csv" "Save series"
save_as ctrl+s "$work/window.png" "Save picture"
steps=$(($(wc -l <"$work/window.csv") - 1))
[ "$steps" -gt 1000 ] || fail "flat out ran only $steps steps in 3 s"
"$sim" --seed $((seed + 1)) --steps "$steps" --csv "$work/sim.csv" --png "$work/sim.png" 2>/dev/null
# The runner's series also surveys the trails; the window saves its first
# two columns, step and marked.
cut -d, -f1,2 "$work/sim.csv" | cmp -s "$work/window.csv" - ||
  fail "the saved series differs from the step and marked columns of the runner's --csv"
cmp -s "$work/window.png" "$work/sim.png" || fail "the saved picture differs from the runner's --png"
echo "e2e: flat out ran $steps steps, stopped, and saved the runner's files"
kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$work/out.log")"
quit

# 7. Saved while running: the picture is the one of the step at which
# Ctrl+S was pressed, which the name offered gives, however long the
# dialog stays open while the run goes on behind it.
launch --seed $((seed + 2))
sleep 2
click 560 170
sleep 0.3
xdotool key ctrl+s
dialog=$(find_dialog "Save picture") || fail "no \"Save picture\" dialog after ctrl+s while running"
sleep 3
xdotool mousemove --window "$dialog" 5 5
sleep 0.3
# The offered name stays; only the folder goes in front of it.
xdotool key Home
xdotool type --delay 5 "$work/running/"
mkdir -p "$work/running"
confirm "Save picture" || fail "the \"Save picture\" dialog stayed open after Return while running"
saved=
for _ in $(seq 1 100); do
  saved=$(ls "$work"/running/torvella-seed$((seed + 2))-step*.png 2>/dev/null | head -n1 || true)
  [ -n "$saved" ] && [ -s "$saved" ] && break
  sleep 0.2
done
[ -n "$saved" ] || fail "the picture was not saved under the offered name: $(ls "$work/running")"
at=${saved##*-step}
at=${at%.png}
"$sim" --seed $((seed + 2)) --steps "$at" --png "$work/sim-running.png" 2>/dev/null
cmp -s "$saved" "$work/sim-running.png" ||
  fail "the picture saved while running is not the runner's at step $at, the step its name gives"
echo "e2e: saved while running: the picture of step $at, as named"
quit

# 8. Flat out with the measures view open: both windows up, the run stops
# on a click, and what it saved is the runner's series.
launch --seed $((seed + 3)) --speed max --measures
measures=
for _ in $(seq 1 100); do
  measures=$(xdotool search --onlyvisible --name '^Torvella: measures$' 2>/dev/null | head -n1 || true)
  [ -n "$measures" ] && break
  sleep 0.2
done
[ -n "$measures" ] || fail "--measures opened no measures window"
sleep 3
# The pointer on a step two thirds along, as a reader would hold it.
xdotool mousemove --window "$measures" 500 300
sleep 0.5
/usr/bin/import -silent -window "$measures" "$work/measures.png"
[ -z "$measures_shot" ] || cp "$work/measures.png" "$measures_shot"
# Below the switches (whose labels have the measures' colours), each
# measure's colour lies on at least 30 rows of pixels: its line spans its
# panel. On one linear axis the counts lay flat along the bottom, on a
# row or two.
/usr/bin/convert "$work/measures.png" -crop +0+40 +repage "$work/measures-plot.png"
for colour in "marked rgb(200,0,0)" "trails rgb(0,110,0)" "largest-trail rgb(0,0,200)" \
  "agents-on-trails rgb(150,0,150)" "total-chemical rgb(190,120,0)"; do
  rows=$(/usr/bin/convert "$work/measures-plot.png" -fill white +opaque "${colour#* }" -fill black \
    -opaque "${colour#* }" -scale '1x!' -threshold 99.99% txt:- | grep -c '#000000' || true)
  [ "$rows" -ge 30 ] || fail "the measures view shows ${colour% *} on only $rows rows of pixels"
done
echo "e2e: the measures view shows each measure across its own panel"
# The measures window may cover the main one: the main window comes first.
xdotool windowraise "$wid" 2>/dev/null || true
sleep 0.3
click "${start_stop[@]}"
settled >/dev/null || fail "the flat-out run with the measures view did not stop after \"start / stop\""
save_as ctrl+e "$work/measured.csv" "Save series"
steps=$(($(wc -l <"$work/measured.csv") - 1))
[ "$steps" -gt 1000 ] || fail "flat out with the measures view ran only $steps steps in 3 s"
"$sim" --seed $((seed + 3)) --steps "$steps" --csv "$work/sim-measured.csv" 2>/dev/null
cut -d, -f1,2 "$work/sim-measured.csv" | cmp -s "$work/measured.csv" - ||
  fail "the series saved with the measures view open differs from the runner's"
echo "e2e: flat out with the measures view open ran $steps steps, stopped, and saved the runner's series"
kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$work/out.log")"
quit

echo "e2e: 8 passed, 0 failed"
