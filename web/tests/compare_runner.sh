#!/usr/bin/env bash
# The runner compiled to WebAssembly (run by Node.js) must write the very
# files the native runner writes: series, agents, chemical field and
# picture, byte for byte, over a table of worlds that covers every cell
# size, both selection rules, both centre modes, the threshold corners,
# wiggle, no agents and many, and an odd drawing size; and a sweep, whose
# results (wall time aside) and series must match too.
#
#   web/tests/compare_runner.sh NATIVE_RUNNER WASM_RUNNER_JS
set -euo pipefail
native=${1:?native torvella-sim}
wasm=${2:?build/web/torvella-sim.js}
node=${NODE:-node}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seed steps options...
table=(
  "1 400"
  "2 150 --cell-size 1 --agents 1000"
  "3 300 --cell-size 2 --selection hill --threshold 60 --wiggle 20"
  "4 300 --cell-size 3 --centres one --threshold 0"
  "5 300 --cell-size 5 --threshold 90 --wiggle 45"
  "6 300 --cell-size 6 --threshold 158 --selection hill"
  "7 300 --cell-size 7 --threshold 180 --centres one"
  "8 200 --cell-size 8 --agents 0"
  "9 200 --cell-size 9 --agents 2000 --wiggle 180"
  "10 300 --cell-size 10 --selection hill --centres one"
  "11 300 --cell-size 4 --width 333 --height 211 --agents 400"
  "4294967295 300 --cell-size 3 --width 101 --height 77 --agents 300 --selection hill --threshold 25"
  "13 400 --cell-size 4 --agents 2000 --threshold 0 --wiggle 90 --centres one"
  "14 1200 --cell-size 2 --agents 300 --threshold 180 --selection hill --wiggle 5"
)

failed=0
for row in "${table[@]}"; do
  read -r seed steps opts <<<"$row"
  # shellcheck disable=SC2206
  args=(--seed "$seed" --steps "$steps" ${opts:-})
  for side in native wasm; do
    mkdir -p "$work/$side"
    out=("--csv" "$work/$side/series.csv" "--agents-out" "$work/$side/agents.csv"
         "--chemical-out" "$work/$side/chemical.csv" "--png" "$work/$side/world.png")
    if [ "$side" = native ]; then
      "$native" "${args[@]}" "${out[@]}" 2>/dev/null
    else
      "$node" "$wasm" "${args[@]}" "${out[@]}" 2>/dev/null
    fi
  done
  bad=()
  for f in series.csv agents.csv chemical.csv world.png; do
    [ -s "$work/native/$f" ] || bad+=("$f(native missing)")
    cmp -s "$work/native/$f" "$work/wasm/$f" || bad+=("$f")
  done
  if [ ${#bad[@]} -eq 0 ]; then
    echo "same   ${args[*]}"
  else
    echo "DIFFER ${args[*]}: ${bad[*]}"
    failed=1
  fi
  rm -rf "$work/native" "$work/wasm"
done

# A sweep: two axes, two runs each, a series per run. The WebAssembly
# runner may have no threads, and then runs every run itself; it has no
# file locks either, and so writes its rows to standard output.
sweep=(--seed 21 --steps 200 --runs 2 --sweep threshold=0,90 --sweep agents=50,200 --jobs 2)
for side in native wasm; do
  mkdir -p "$work/$side"
  if [ "$side" = native ]; then
    "$native" "${sweep[@]}" --results "$work/$side/results.csv" --series-dir "$work/$side/series" 2>/dev/null
  else
    "$node" "$wasm" "${sweep[@]}" --results - --series-dir "$work/$side/series" 2>/dev/null >"$work/$side/results.csv"
  fi || echo "$side runner failed the sweep" >&2
  # The last column is the run's wall time.
  [ -s "$work/$side/results.csv" ] && sed -E 's/,[^,]*$//' "$work/$side/results.csv" >"$work/$side/rows.csv"
done
bad=()
cmp -s "$work/native/rows.csv" "$work/wasm/rows.csv" || bad+=(results.csv)
[ "$(ls "$work/native/series" 2>/dev/null | wc -l)" -eq 8 ] || bad+=("series(native not 8 files)")
diff -r -q "$work/native/series" "$work/wasm/series" >/dev/null 2>&1 || bad+=(series)
if [ ${#bad[@]} -eq 0 ]; then
  echo "same   ${sweep[*]}"
else
  echo "DIFFER ${sweep[*]}: ${bad[*]}"
  failed=1
fi

# Refusals, alike in both and at once: files that are not results files
# (an endless one, and 16 GB of sparse zeros, which no reader may read to
# their end) and an option where a value should be. Run in the scratch
# folder, where a file named after an option would land.
truncate -s 16G "$work/zeros.csv"
native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")
wasm=$(cd "$(dirname "$wasm")" && pwd)/$(basename "$wasm")
refusals=(
  "merge /dev/zero"
  "merge zeros.csv"
  "--seed 1 --runs 2 --resume --results zeros.csv"
  "merge --out --csv native/results.csv"
)
for row in "${refusals[@]}"; do
  read -r -a args <<<"$row"
  native_status=0 wasm_status=0
  native_err=$(cd "$work" && "$native" "${args[@]}" 2>&1 >/dev/null) || native_status=$?
  wasm_err=$(cd "$work" && timeout 60 "$node" "$wasm" "${args[@]}" 2>&1 >/dev/null) || wasm_status=$?
  if [ "$native_status" -eq 2 ] && [ "$wasm_status" -eq 2 ] && [ "$native_err" = "$wasm_err" ] && [ ! -e "$work/--csv" ]; then
    echo "same   refused: ${args[*]}"
  else
    echo "DIFFER refused: ${args[*]}: native $native_status '$native_err', wasm $wasm_status '$wasm_err'"
    failed=1
  fi
done
exit $failed
