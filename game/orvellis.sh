#!/usr/bin/env bash
# Starts the game: the installed one beside this command's folder
# (<prefix>/lib/orvellis), or PROGRAM with its shipped list GL_STATES.
# Usage: orvellis [PROGRAM GL_STATES]
set -euo pipefail
here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
program="${1:-$here/../lib/orvellis/orvellis}"
shipped="${2:-$(dirname "$program")/gl_states}"
if [ ! -x "$program" ]; then
  echo "orvellis: no game at $program" >&2
  exit 1
fi
# The gl device prepares the render-state sets the game draws with at the
# start instead of in the middle of play: the list shipped with the game is
# read first (never written), and the sets a run meets beyond it are kept
# in the player's cache for the next run (with no cache, nowhere). The
# cache folder follows XDG: an XDG_CACHE_HOME that is not absolute is
# ignored.
if [ -z "${KEST_GL_STATES:-}" ]; then
  base="${XDG_CACHE_HOME:-}"
  case "$base" in
    /*) ;;
    *) case "${HOME:-}" in /*) base="$HOME/.cache" ;; *) base="" ;; esac ;;
  esac
  own=""
  case "$base" in
    /*) if mkdir -p "$base/orvellis" 2>/dev/null && [ -w "$base/orvellis" ]; then own="$base/orvellis/gl_states"; fi ;;
  esac
  if [ -z "$own" ]; then echo "orvellis: no writable cache folder; render states are not kept" >&2; fi
  export KEST_GL_STATES="$shipped:$own"
fi
exec "$program"
