#!/usr/bin/env bash
# Writes a program's manual page from its own --help and --version, so the
# page cannot drift from what the program says about itself.
# usage: man.sh PROGRAM "ONE-LINE DESCRIPTION" INCLUDE-FILE OUTPUT.1.gz
set -euo pipefail
program=$1 description=$2 include=$3 out=$4

tmp=$(mktemp "$out.tmp-XXXXXX")
trap 'rm -f "$tmp" "$tmp.1"' EXIT
# The window program answers --help and --version before it opens a window,
# but its toolkit still wants a platform: the offscreen one needs no display.
# The time limit keeps a program that does not answer from stalling the build.
QT_QPA_PLATFORM=offscreen timeout --kill-after=5 60 \
  help2man --no-info --section=1 --name="$description" --include="$include" --output="$tmp.1" "$program"
# help2man quotes a section heading as a whole, so a quote inside one (as in
# 'Output ("-" as FILE ...):') would end the heading early; write it as roff's
# double-quote character instead.
sed -i -e '/^\.SS ".*"$/{s/^\.SS "//; s/"$//; s/"/\\(dq/g; s/^/.SS "/; s/$/"/}' "$tmp.1"
gzip -9n -c "$tmp.1" >"$tmp"
mv "$tmp" "$out"
