#!/bin/bash
# bench_frames_vs_floor on a small pair of runs: which frames are over
# their floor, read between and past the measured counts, with the blending
# asked for, and a clear refusal of runs that do not pair or lack screens.
#     frames_vs_floor_test.sh TOOL
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Floor: alpha 2 ms + 1 ms a screen, measured at 0, 1 and 2 screens; add 4 ms + 2 ms a screen.
printf 'alpha 0 2 2.5\nalpha 1 3 3.5\nalpha 2 4 4.5\nadd 0 4 4\nadd 2 8 8\n' > "$dir/floor"
# Scene, wall ms, CPU ms, start, faults, screens; each scene's first frame is its switch.
printf '%s\n' '8 100 1 0 0 9' '8 2.4 1 0 0 0' '8 4.0 0.5 0 0 0.5' '8 5.5 1 0 0 3' '9 50 1 0 0 0' '9 3.9 1 0 0 1' \
    > "$dir/timed"
awk '{ $6 = 0; print; }' "$dir/timed" > "$dir/timed_no_screens"
awk '{ $2 = 99; print; }' "$dir/timed" > "$dir/counted"

# Frame 3: 4.0 ms at 0.5 screens against 2.5 (1.60x); frame 4: 5.5 at 3
# screens against 5.0 on the line past the last count (1.10x); frame 6: 3.9
# against 3.0.
out=$("$tool" "$dir/floor" "$dir/timed_no_screens" "$dir/counted") || fail "a good pair refused"
grep -Eq '^  stage 1 +3 +1 +33\.3 +1\.20 +1\.60 \| +3 +4\.000 +0\.50 +2\.500$' <<<"$out" || fail "stage 1 frames: $out"
grep -Eq '^  stage 2 +1 +1 +100\.0 +1\.30 +1\.30 \| +6 ' <<<"$out" || fail "stage 2 line: $out"
grep -q 'all: 2 of 4 frames over, worst 1.60x' <<<"$out" || fail "total: $out"
# Stage 1's line through (0, 2.4), (0.5, 4.0), (3, 5.5) beside the floor's 2 + 1 * screens.
grep -q 'the floor a 2.000, b 1.000' <<<"$out" || fail "floor line: $out"
grep -Eq '^  stage 1 +2\.924 +0\.894 +0\.924 +0\.89$' <<<"$out" || fail "stage 1 line: $out"
grep -q 'stage 2  *(its screens hardly vary)' <<<"$out" || fail "one frame, no line: $out"
# The main thread's CPU: frame 3 without its 0.5 ms is 3.5 ms against 2.5
# (1.40x, still over); the others fall under 1.25x without theirs.
grep -Eq '^  stage 1 +1\.000 +21\.0 +1$' <<<"$out" || fail "stage 1 main thread: $out"
grep -Eq '^  stage 2 +1\.000 +25\.6 +0$' <<<"$out" || fail "stage 2 main thread: $out"
out=$("$tool" "$dir/floor" "$dir/timed_no_screens" "$dir/counted" add 1.0) || fail "add refused"
grep -q 'all: 0 of 4 frames over, worst 0.80x' <<<"$out" || fail "add blending, margin 1: $out"

# Runs that do not pair, files without screens, a damaged floor: a message and exit code 1.
head -n 5 "$dir/counted" > "$dir/short"
sed '2s/^8/9/' "$dir/counted" > "$dir/other_scene"
cut -d' ' -f1-5 "$dir/counted" > "$dir/five_columns"
printf 'alpha 0 2 2.5\nalpha one 3 3.5\n' > "$dir/bad_floor"
printf 'alpha 0 2 2.5\nadd 1 3 3.5\n' > "$dir/one_count"
printf 'alpha 0 2 2.5\nalpha 0.05 3 3.5\n' > "$dir/close_counts"
while read -r floor counted message; do
    err=$("$tool" "$dir/$floor" "$dir/timed_no_screens" "$dir/$counted" 2>&1 >/dev/null)
    code=$?
    [ $code -eq 1 ] || fail "$floor $counted: exit code $code"
    grep -q "$message" <<<"$err" || fail "$floor $counted: '$err' lacks '$message'"
done <<'CASES'
floor short the runs differ: 6 frames timed, 5 counted
floor other_scene the runs differ at frame 2: scene 8 timed, 9 counted
floor five_columns five_columns:1: no column 6
floor timed_no_screens counts no fragments
bad_floor counted bad_floor:2: not "blending screens median p99"
one_count counted fewer than two counts of screens for alpha
close_counts counted close_counts: its counts of screens hardly vary
floor missing cannot read the frames
CASES
"$tool" "$dir/floor" "$dir/timed" "$dir/counted" multiply >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown blending is not a usage error"
exit $failed
