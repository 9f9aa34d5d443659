#!/usr/bin/env bash
# The program's command line without any display: --help and --version
# print and exit 0, a bad option is one line and exit 2, and starting the
# window without a display is one line saying how to start it under a
# virtual one, exit 1, never an abort. Under Qt's offscreen platform, a
# world past a gigabyte is announced on standard error.
#
#   cli.sh PATH/TO/torvella VERSION
set -uo pipefail
binary=$1
version=$2
failed=0
fail() {
  echo "cli: FAIL: $*" >&2
  failed=1
}
run() {  # status, standard output and error of the program with no display
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" "$@" 2>"$err")
  status=$?
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

run --version
[ $status -eq 0 ] && [ "$out" = "torvella $version" ] && [ ! -s "$err" ] || fail "--version: $status '$out'"
run --help
[ $status -eq 0 ] && grep -q -- '--speed N|max' <<<"$out" && grep -q 'xvfb-run -a torvella' <<<"$out" ||
  fail "--help: $status"
run --agents 1x --version
[ $status -eq 2 ] && [ -z "$out" ] && [ "$(wc -l <"$err")" -eq 1 ] && grep -q "^torvella: --agents: '1x'" "$err" ||
  fail "a bad option: $status $(cat "$err")"
run --seed 7
[ $status -eq 1 ] && [ "$(wc -l <"$err")" -eq 1 ] && grep -q 'needs a display.*xvfb-run -a torvella' "$err" ||
  fail "no display: $status $(cat "$err")"
# A display that is named but not there: Qt's platform fails inside the
# application object; still one line and exit 1.
out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9876 "$binary" 2>"$err")
status=$?
[ $status -eq 1 ] && [ "$(wc -l <"$err")" -eq 1 ] && grep -q 'needs a display.*xvfb-run -a torvella' "$err" ||
  fail "an absent display: $status $(cat "$err")"
# A world that needs more than a gigabyte says so on standard error before
# it is built; under 600 MB of address space building it then fails (and
# the window stays up with its message), so the window is ended after a
# few seconds either way. A small world says nothing of memory.
big=$( (ulimit -v 600000 && env QT_QPA_PLATFORM=offscreen timeout 10 "$binary" --seed 1 --agents 10000000 --paused) \
  2>&1 >/dev/null)
grep -Eq '^torvella: a world of 404 x 404 pixels in cells of 4 with 10000000 agents needs about [0-9.]+ GB of memory$' \
  <<<"$big" || fail "a world past a gigabyte: $big"
small=$(env QT_QPA_PLATFORM=offscreen timeout 3 "$binary" --seed 1 --paused 2>&1 >/dev/null)
! grep -q 'needs about' <<<"$small" || fail "a small world: $small"
[ $failed -eq 0 ] && echo "cli: 7 passed, 0 failed"
exit $failed
