#!/usr/bin/env bash
# Starts the window program under a virtual X display and checks that its
# window carries the program's icon in the sizes the build rendered (Qt's
# X11 backend puts those up to 128 x 128 into the window's property), and
# the window class the desktop entry matches running windows by.
#
#   window_icon.sh PATH/TO/torvella PATH/TO/DESKTOP-ENTRY
set -euo pipefail
binary=$(readlink -f "$1")
desktop=$(readlink -f "$2")

if [ -z "${TORVELLA_ICON_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env TORVELLA_ICON_DISPLAY=1 bash "$0" "$binary" "$desktop"
fi

log=$(mktemp)
"$binary" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
fail() {
  echo "window_icon: FAIL: $*" >&2
  exit 1
}

wid=
for _ in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --name '^Torvella$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$log")"
  sleep 0.2
done
[ -n "$wid" ] || fail "no window captioned Torvella within 60 s"

icons=$(xprop -id "$wid" _NET_WM_ICON)
for size in 16 22 24 32 48 64 128; do
  grep -q "Icon ($size x $size)" <<<"$icons" || fail "the window's icon has no $size x $size image: $(grep 'Icon (' <<<"$icons" | tr '\n' ' ')"
done
wm_class=$(xprop -id "$wid" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] && [ "$wm_class" = "$entry_class" ] ||
  fail "the window's class is '$wm_class', the desktop entry's StartupWMClass '$entry_class'"
echo "window_icon: the window shows the program's icon and the desktop entry's class"
