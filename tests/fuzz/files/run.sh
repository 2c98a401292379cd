#!/usr/bin/env bash
# The targets change their current directory (the engine resets it to its
# module folder), so every path handed to libFuzzer is absolute.
#
# Builds the fuzz targets with clang and libFuzzer and runs each one for a
# bounded time (FUZZ_SECONDS, default 600), both at once. Findings (crash-*,
# leak-*, timeout-* files) land in build-fuzz/findings/<target>/.
#   tests/fuzz/run.sh            build, seed, run both
#   FUZZ_SECONDS=60 tests/fuzz/run.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-600}"
cxx="${FUZZ_CXX:-clang++-14}"

cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "${FUZZ_JOBS:-2}"

# Seeds: small well-formed archives and LZSS streams.
python3 "$here/seeds.py" "$out/corpus"

pids=()
for target in fuzz_pack fuzz_lzss; do
  mkdir -p "$out/findings/$target" "$out/corpus/$target"
  (
    cd "$out/findings/$target"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
      "$out/$target" -artifact_prefix="$out/findings/$target/" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 -rss_limit_mb=2048 \
      "$out/corpus/$target" >"$out/$target.log" 2>&1
  ) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in fuzz_pack fuzz_lzss; do
  echo "== $target"
  grep -E "^Done|stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY" "$out/$target.log" || true
  ls "$out/findings/$target" | sed 's/^/finding: /' || true
done
exit $status
