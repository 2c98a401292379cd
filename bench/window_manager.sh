#!/usr/bin/env bash
# The real program's frame time in a window manager's full screen and
# without a window manager, side by side: build/orvellis on the real clock
# under Xvfb, pinned to two cores, the start's question answered as it
# comes (full screen), the title, the menus and the story passed with Z and
# then stage 1 played with Z held. Each round runs the program once with
# openbox and once without, on the same X server size and the same cores;
# the pace each run prints is the mean frame time of the whole run.
#
#     bench/window_manager.sh [rounds] [frames] [cores] [program]
#
# Defaults: 3 rounds, 6000 frames (the title to 50 s of stage 1), cores 0,1,
# build/orvellis (another build of it must lie in the same folder, beside
# the data).
# Needs Xvfb and openbox (Debian: xvfb, openbox), installed here when
# missing and run as root. XDG_RUNTIME_DIR is a folder of the run's own, so
# that a copy of the game running elsewhere on the machine does not refuse
# this one. The machine's load is printed before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
frames=${2:-6000}
cores=${3:-0,1}
program=${4:-build/orvellis}

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v openbox >/dev/null || need+=(openbox)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs: apt-get install ${need[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
[ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }

work=$(mktemp -d)
server=""
manager=""
finish() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# A display number nobody uses.
display=""
for _ in $(seq 50); do
  n=$((200 + RANDOM % 700))
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }

# The start's question is answered at frame 0; Z goes down and up every 20
# frames through the menus and the story, and stays down in the stage.
input="$work/input.txt"
for f in $(seq 60 20 3000); do echo "$f down Z"; echo "$((f + 3)) up Z"; done >"$input"
echo "3020 down Z" >>"$input"
mkdir -m 700 "$work/runtime"

# One run; prints its milliseconds a frame.
run() {
  local with_manager=$1
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  if [ "$with_manager" = 1 ]; then
    DISPLAY=":$display" openbox >"$work/openbox.log" 2>&1 &
    manager=$!
    sleep 1
  fi
  DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" KEST_MSGBOX=auto KEST_FRAMES="$frames" \
    KEST_INPUT="$input" KEST_GL_STATES="$PWD/game/gl_states:" \
    taskset -c "$cores" "$program" 2>"$work/stderr.txt" >/dev/null || true
  if [ -n "$manager" ]; then kill "$manager"; wait "$manager" 2>/dev/null || true; manager=""; fi
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
  sed -n 's/^KEST_FRAMES: [0-9]* frames, \([0-9.]*\) ms a frame$/\1/p' "$work/stderr.txt"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores; $frames frames a run; Xvfb 1280x1024"
with=()
without=()
for r in $(seq "$rounds"); do
  a=$(run 1)
  b=$(run 0)
  [ -n "$a" ] && [ -n "$b" ] || { echo "a run printed no pace:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  with+=("$a")
  without+=("$b")
  printf 'round %d: openbox %s ms, no window manager %s ms a frame\n' "$r" "$a" "$b"
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
mw=$(median "${with[@]}")
mo=$(median "${without[@]}")
awk -v w="$mw" -v o="$mo" 'BEGIN {printf "median: openbox %.3f ms, no window manager %.3f ms a frame, openbox/none %.3f\n", w, o, w / o}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
