#!/usr/bin/env bash
# The engine as an engine user takes it (run by CTest with the build folder
# and the source folder):
# 1. the build's install into a temporary prefix holds the headers, the
#    libraries, the driver and the package;
# 2. the example (examples/, a project of its own) builds against it with
#    find_package and runs headless for a few frames, ending with 0;
# 3. a project that takes the source tree in with add_subdirectory
#    configures it as the engine alone, without the test and benchmark
#    libraries, and finds nothing of the engine's in its own build folder.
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
         lib/cmake/KestEngine/KestEngineConfig.cmake lib/cmake/KestEngine/KestEngineTargets.cmake \
         lib/cmake/KestEngine/KestEngineDrivers.cmake; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$source/examples" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_PREFIX_PATH="$prefix" >"$work/example.log" || { cat "$work/example.log"; exit 1; }
cmake --build "$work/example" >>"$work/example.log" || { cat "$work/example.log"; exit 1; }
[ -e "$work/example/libVirel.so" ] || { echo "the driver is not beside the example"; exit 1; }
out=$(cd "$work/example" && SDL_VIDEODRIVER=offscreen KEST_CLOCK=virtual KEST_FRAMES=30 KEST_MSGBOX=auto \
      ./kest_example 2>"$work/run.err") || { echo "the example ended with $?"; cat "$work/run.err"; exit 1; }
echo "$out"
grep -q '^kest_example: 3[01] frames' <<<"$out" || { echo "the example did not run its frames"; exit 1; }
if grep -q 'ERROR' "$work/run.err"; then cat "$work/run.err"; exit 1; fi

mkdir -p "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C CXX)
add_subdirectory("$source" kest)
add_executable(parent_game main.cpp)
target_link_libraries(parent_game PRIVATE KestEngine::kest_engine)
kest_engine_copy_drivers(parent_game)
PARENT
echo 'int main() { return 0; }' >"$work/parent/main.cpp"
cmake -S "$work/parent" -B "$work/parent-build" -G Ninja --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/parent.log" || { cat "$work/parent.log"; exit 1; }
extra=$(cd "$work/parent-build" && ls -A | grep -v -x -e CMakeCache.txt -e CMakeFiles -e build.ninja \
        -e cmake_install.cmake -e kest || true)
[ -z "$extra" ] || { echo "written into the parent's build folder: $extra"; exit 1; }
echo "package: installed, example built and run, sub-folder use configured"
