#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each one for a bounded
# time (TORVELLA_FUZZ_SECONDS, default 45) from the seed corpus in
# fuzz/corpus/. Fails on any crash, leak, sanitizer report or time-out; the
# input that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${TORVELLA_FUZZ_SECONDS:-45}
build="$root/build-fuzz"
targets=(options whole results merge design plan)

command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTORVELLA_BUILD_UI=OFF -DTORVELLA_BUILD_TESTS=OFF -DTORVELLA_BUILD_BENCH=OFF -DTORVELLA_BUILD_PYTHON=OFF \
  -DTORVELLA_BUILD_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as
  # they are.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "fuzz_$t: ${seconds} s" >&2
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/fuzz_$t-" "$work" "$root/fuzz/corpus/$t" 2>"$build/fuzz_$t.log" || {
    tail -n 40 "$build/fuzz_$t.log" >&2
    echo "fuzz/run.sh: fuzz_$t failed; the input is in $build/artifacts/" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz_$t.log" >&2 || true
  rm -rf "$work"
done
