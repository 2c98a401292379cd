#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target orvellis
# The same start as the installed game's command, on the build.
exec bash game/orvellis.sh "$PWD/build/orvellis" "$PWD/game/gl_states"
