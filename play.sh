#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target orvellis
# The render-state sets the game draws with are kept between runs, so the
# gl device prepares them at start instead of in the middle of play.
cache="${XDG_CACHE_HOME:-${HOME:-.}/.cache}/orvellis"
if [ -z "${KEST_GL_STATES:-}" ] && mkdir -p "$cache" 2>/dev/null; then
  export KEST_GL_STATES="$cache/gl_states"
fi
exec build/orvellis
