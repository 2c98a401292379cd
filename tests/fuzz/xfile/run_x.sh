#!/usr/bin/env bash
# Builds the .x fuzz target (the whole tree under clang with libFuzzer) and
# runs it for FUZZ_SECONDS (default 600). Findings land in build-fuzz-x/findings/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="$root/build-fuzz-x"
seconds="${FUZZ_SECONDS:-600}"
cmake -S "$root" -B "$out" -G Ninja -DKEST_FUZZ=ON -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-14}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "${FUZZ_JOBS:-2}" --target fuzz_xfile
mkdir -p "$out/corpus" "$out/findings"
python3 "$here/x_seeds.py" "$out/corpus"
cd "$out/findings"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$out/tests/fuzz/fuzz_xfile" -artifact_prefix="$out/findings/" -max_total_time="$seconds" -print_final_stats=1 \
  -max_len=65536 -rss_limit_mb=2048 "$out/corpus"
