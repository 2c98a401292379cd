#!/usr/bin/env bash
# The engine as an engine user takes it (run by CTest with the build folder
# and the source folder):
# 1. the build's install into a temporary prefix holds the headers, the
#    libraries, the driver, the data tools and the package, and the
#    installed kestpack packs a folder;
# 2. the example (examples/, a project of its own) builds against it with
#    find_package and runs headless for a few frames, ending with 0 and
#    with its Ogg driver loaded: from its build folder, and installed into
#    a prefix of its own with install(TARGETS) and
#    kest_engine_install_drivers; a shared library of a user's links the
#    engine in;
# 3. a project that takes the source tree in with add_subdirectory
#    configures it as the engine alone, with both driver functions,
#    without the test and benchmark libraries, and finds nothing of the
#    engine's in its own build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in include/kest/engine/system/KestSystem.h include/kest/engine/core/KestSystemCore.h \
         include/kest/engine/graphics3d/KestModelEx.h \
         include/kest/platform/gpu/PlatGpu.h lib/libkest_engine.a lib/libkest_platform.a lib/libVirel.so \
         bin/kestpack bin/kagpack \
         lib/cmake/KestEngine/KestEngineConfig.cmake lib/cmake/KestEngine/KestEngineTargets.cmake \
         lib/cmake/KestEngine/KestEngineDrivers.cmake; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

mkdir -p "$work/pack/texture"
echo 'a picture' >"$work/pack/texture/a.png"
"$prefix/bin/kestpack" create "$work/data.bin" "$work/pack" >/dev/null
listed=$("$prefix/bin/kestpack" list "$work/data.bin")
grep -q -F 'texture\a.png' <<<"$listed" || { echo "the installed kestpack did not pack the folder"; exit 1; }

# Runs the example program $1 headless from another folder: 30 frames, no
# error, and the Ogg driver found beside it (its failure lines name it).
run_example() {
  local out
  out=$(cd "$work" && SDL_VIDEODRIVER=offscreen KEST_CLOCK=virtual KEST_FRAMES=30 KEST_MSGBOX=auto \
        "$1" 2>"$work/run.err") || { echo "$1 ended with $?"; cat "$work/run.err"; exit 1; }
  echo "$out"
  grep -q '^kest_example: 3[01] frames' <<<"$out" || { echo "$1 did not run its frames"; exit 1; }
  if grep -q -e 'ERROR' -e 'OggVorbis' "$work/run.err"; then cat "$work/run.err"; exit 1; fi
}

cmake -S "$source/examples" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_PREFIX_PATH="$prefix" >"$work/example.log" || { cat "$work/example.log"; exit 1; }
cmake --build "$work/example" >>"$work/example.log" || { cat "$work/example.log"; exit 1; }
run_example "$work/example/kest_example"
cmake --install "$work/example" --prefix "$work/game" >>"$work/example.log"
run_example "$work/game/bin/kest_example"

# A game's code in a shared library of its own takes the engine's static
# libraries (their thread-local state included).
mkdir -p "$work/shared"
cat >"$work/shared/CMakeLists.txt" <<'SHARED'
cmake_minimum_required(VERSION 3.25)
project(shared LANGUAGES CXX)
find_package(KestEngine 1 REQUIRED)
add_library(gamecore SHARED core.cpp)
target_link_libraries(gamecore PRIVATE KestEngine::kest_engine)
SHARED
cat >"$work/shared/core.cpp" <<'CORE'
#include "KestMath.h"
int GameCoreRoll() { KestMath::SetRandomSeed(7); return KestMath::Rand(); }
CORE
cmake -S "$work/shared" -B "$work/shared-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/shared.log" &&
  cmake --build "$work/shared-build" >>"$work/shared.log" || { cat "$work/shared.log"; exit 1; }

mkdir -p "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C CXX)
add_subdirectory("$source" kest)
add_executable(parent_game main.cpp)
target_link_libraries(parent_game PRIVATE KestEngine::kest_engine)
kest_engine_copy_drivers(parent_game)
kest_engine_install_drivers(DESTINATION bin)
PARENT
echo 'int main() { return 0; }' >"$work/parent/main.cpp"
cmake -S "$work/parent" -B "$work/parent-build" -G Ninja --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/parent.log" || { cat "$work/parent.log"; exit 1; }
extra=$(cd "$work/parent-build" && ls -A | grep -v -x -e CMakeCache.txt -e CMakeFiles -e build.ninja \
        -e cmake_install.cmake -e kest || true)
[ -z "$extra" ] || { echo "written into the parent's build folder: $extra"; exit 1; }
echo "package: installed, kestpack run, example built, run and installed, a shared library linked, sub-folder use configured"
