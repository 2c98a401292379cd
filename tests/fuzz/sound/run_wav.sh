#!/usr/bin/env bash
# Builds the WAV fuzz target with clang and libFuzzer and runs it for
# FUZZ_SECONDS (default 600). Findings land in build-fuzz-sound/findings/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="$root/build-fuzz-sound"
seconds="${FUZZ_SECONDS:-600}"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-14}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "${FUZZ_JOBS:-2}"
mkdir -p "$out/corpus" "$out/findings"
python3 "$here/wav_seeds.py" "$out/corpus"
cd "$out/findings"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 SDL_AUDIODRIVER=dummy \
  "$out/fuzz_wav" -artifact_prefix="$out/findings/" -max_total_time="$seconds" -print_final_stats=1 \
  -max_len=65536 -rss_limit_mb=2048 "$out/corpus"
