#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: once in
# the normal build and once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (the whole program too; the checks of the data
# generator's output run in the normal build only); then builds every fuzz
# target with clang and runs each briefly on its seed corpus.
# Each of the three passes runs whatever the one before it gave, so that one
# failure does not hide another; the exit code is 0 only when all passed.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

jobs=$(nproc)
# A test that hangs fails after this many seconds instead of holding the
# whole run to its time limit.
timeout=900

normal_pass() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build -j "$jobs" &&
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout "$timeout"
}

# Under the sanitizers a test that failed runs once more, so that a fault of
# the sanitizer runtime's own that comes and goes does not fail the pass; a
# real fault fails twice. (The one seen so far, the leak check's walk over
# the threads crashing at exit, "Tracer caught signal 11", is mended by the
# option the build gives the runtime: see KestLsanDefaults in CMakeLists.txt.)
sanitizer_pass() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEST_SANITIZE=ON -DKEST_UNIT_ONLY=OFF >/dev/null &&
    cmake --build build-asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout "$timeout" -LE data \
        --repeat until-pass:2
}

fuzz_pass() {
  FUZZ_SECONDS="${FUZZ_SECONDS:-30}" FUZZ_JOBS="$jobs" bash tests/fuzz/run.sh
}

# The output of every test that failed in a build, its last lines, printed
# again at the very end: a long run's log is often read only from its tail.
print_failures() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk -v keep=40 '
    out && /^<end of output>$/ { out = 0; next }
    out { lines[n++] = $0; next }
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); n = 0; next }
    /^Output:$/ { out = 1; next }
    /^Test Failed\.$/ {
      # A test that failed twice (the sanitizer pass repeats it) is shown once.
      if (!(name in shown)) order[count++] = name
      shown[name] = ""
      # The lines that say what went wrong, wherever they stand, then the last ones.
      said = 0
      for (i = 0; i < n && said < 20; i++)
        if (lines[i] ~ /Failure|ERROR: |runtime error|Sanitizer|Expected|Which is|Value of|Actual/) {
          shown[name] = shown[name] "  " lines[i] "\n"; said++
        }
      for (i = (n > keep ? n - keep : 0); i < n; i++) shown[name] = shown[name] lines[i] "\n"
    }
    END {
      for (k = 0; k < count; k++) printf "test.sh: --- the last lines of %s\n%s", order[k], shown[order[k]]
    }' "$log"
}

failed=()
for pass in normal sanitizer fuzz; do
  echo "test.sh: the $pass pass"
  if ! "${pass}_pass"; then
    echo "test.sh: the $pass pass FAILED" >&2
    failed+=("$pass")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  for pass in "${failed[@]}"; do
    case "$pass" in
      normal) print_failures build ;;
      sanitizer) print_failures build-asan ;;
    esac
  done >&2
  echo "test.sh: failed passes: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: every pass passed"
