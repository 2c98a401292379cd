#!/usr/bin/env bash
# The real program's frame time with a window manager and without one, in
# full screen and in a window, side by side: build/orvellis on the real
# clock, pinned to two cores, the title, the menus and the story passed
# with Z and then stage 1 played with Z held. The start's question is
# answered yes (full screen) or no (a window) as it comes. Each round runs
# every program once in each of the four ways, on the same X server size
# and the same cores; the pace each run prints is the mean frame time of
# the whole run.
#
#     bench/window_manager.sh [rounds] [frames] [cores] [program...]
#
# Defaults: 3 rounds, 6000 frames (the title to 50 s of stage 1), cores 0,1,
# build/orvellis (another build of it must lie in the same folder, beside
# the data). Given two programs (say main's build and a branch's), the
# rounds interleave them, so that both meet the same load.
#
# The X servers: Xvfb at 1280x1024, whose only mode that size is, so that
# full screen there is the frame scaled to 1280x1024; and, where Debian's
# dummy video driver can be had, Xorg with it at a 1280x1024 desktop that
# also offers 640x480, where full screen switches the display to 640x480
# and the frame goes in one texel a pixel. The window manager is openbox.
# Needs xvfb and openbox (xserver-xorg-core and xserver-xorg-video-dummy
# for the second server), installed here when missing and run as root.
# XDG_RUNTIME_DIR is a folder of the run's own, so that a copy of the game
# running elsewhere on the machine does not refuse this one. The machine's
# load is printed before and after. SCREENS="1" runs full screen only,
# SCREENS="0" a window only (a build that answers no box with no, as
# KEST_MSGBOX=closed does, runs full screen only). A run that has not ended
# after a tenth of a second a frame is stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
frames=${2:-6000}
cores=${3:-0,1}
shift $(($# < 3 ? $# : 3))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(build/orvellis)
screens=${SCREENS:-1 0}

installable() { apt-cache policy "$1" 2>/dev/null | grep -q 'Candidate: [0-9]'; }
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v openbox >/dev/null || need+=(openbox)
dummy_driver=/usr/lib/xorg/modules/drivers/dummy_drv.so
if [ "$(id -u)" -eq 0 ] && { ! command -v Xorg >/dev/null || [ ! -e "$dummy_driver" ]; } &&
  installable xserver-xorg-video-dummy; then
  need+=(xserver-xorg-core xserver-xorg-video-dummy)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs: apt-get install ${need[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
servers=(xvfb)
if command -v Xorg >/dev/null && [ -e "$dummy_driver" ]; then
  servers+=(xorg)
else
  echo "no Xorg with the dummy driver: Xvfb only"
fi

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

# Z goes down and up every 20 frames through the menus and the story, and
# stays down in the stage.
input="$work/input.txt"
for f in $(seq 60 20 3000); do echo "$f down Z"; echo "$((f + 3)) up Z"; done >"$input"
echo "3020 down Z" >>"$input"
mkdir -m 700 "$work/runtime"

# The dummy driver's screen: a 1280x1024 desktop that offers 640x480 too.
cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "640x480" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x1024" "640x480"
    Virtual 1280 1024
  EndSubSection
EndSection
EOF

start_server() {
  if [ "$1" = xorg ]; then
    Xorg ":$display" -config "$work/xorg.conf" -noreset -nolisten tcp -keeptty -novtswitch \
      -logfile "$work/xorg.log" >"$work/server.log" 2>&1 &
  else
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/server.log" 2>&1 &
  fi
  server=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
}

# One run: server (xvfb, xorg), window manager (1, 0), full screen (1, 0),
# program; prints its milliseconds a frame.
run() {
  local answer=auto
  [ "$3" = 1 ] || answer=closed
  start_server "$1"
  if [ "$2" = 1 ]; then
    DISPLAY=":$display" openbox >"$work/openbox.log" 2>&1 &
    manager=$!
    sleep 1
  fi
  DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" KEST_MSGBOX="$answer" KEST_FRAMES="$frames" \
    KEST_INPUT="$input" KEST_GL_STATES="$PWD/game/gl_states:" \
    timeout $((frames / 10 + 60)) taskset -c "$cores" "$4" 2>"$work/stderr.txt" >/dev/null || true
  if [ -n "$manager" ]; then kill "$manager"; wait "$manager" 2>/dev/null || true; manager=""; fi
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
  sed -n 's/^KEST_FRAMES: [0-9]* frames, \([0-9.]*\) ms a frame$/\1/p' "$work/stderr.txt"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores; $frames frames a run; servers ${servers[*]}"
declare -A paces
ways=()
for s in "${servers[@]}"; do
  for screen in $screens; do
    for wm in 1 0; do ways+=("$s $wm $screen"); done
  done
done
name() {
  local screen=window manager=none
  [ "$3" = 1 ] && screen="full screen"
  [ "$2" = 1 ] && manager=openbox
  printf '%s, %s, %s' "$1" "$screen" "$manager"
}
for r in $(seq "$rounds"); do
  for p in "${!programs[@]}"; do
    for way in "${ways[@]}"; do
      # shellcheck disable=SC2086
      pace=$(run $way "${programs[$p]}")
      [ -n "$pace" ] || { echo "a run printed no pace:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
      paces["$p $way"]+="$pace "
      # shellcheck disable=SC2086
      printf 'round %d, %s: %s: %s ms a frame (load %s)\n' "$r" "${programs[$p]}" "$(name $way)" "$pace" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
for p in "${!programs[@]}"; do
  echo "median of ${programs[$p]}:"
  for s in "${servers[@]}"; do
    for screen in $screens; do
      # shellcheck disable=SC2086
      with=$(median ${paces["$p $s 1 $screen"]})
      # shellcheck disable=SC2086
      without=$(median ${paces["$p $s 0 $screen"]})
      label="window"
      [ "$screen" = 1 ] && label="full screen"
      awk -v s="$s" -v l="$label" -v w="$with" -v o="$without" \
        'BEGIN {printf "  %s, %s: openbox %.3f ms, no window manager %.3f ms a frame, openbox/none %.3f\n", s, l, w, o, w / o}'
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
