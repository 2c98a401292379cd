#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target orvellis
# The gl device prepares the render-state sets the game draws with at the
# start instead of in the middle of play: the list shipped with the game is
# read first (never written), and the sets a run meets beyond it are kept
# in the player's cache for the next run (with no cache, nowhere).
if [ -z "${KEST_GL_STATES:-}" ]; then
  cache="${XDG_CACHE_HOME:-${HOME:-.}/.cache}/orvellis"
  own=""
  if mkdir -p "$cache" 2>/dev/null; then own="$cache/gl_states"; fi
  export KEST_GL_STATES="$PWD/game/gl_states:$own"
fi
exec build/orvellis
