#!/usr/bin/env bash
# The engine as an engine user takes it (run by CTest with the build folder
# and the source folder):
# 1. the build's install into a temporary prefix holds the headers, the
#    libraries, the driver, the data tools, the package and the pkg-config
#    file, and the installed kestpack packs a folder; the installed version
#    header names the version of the pkg-config file and the package;
# 2. a Debug build of the engine alone installs into the same prefix
#    beside it: its own postfixed libraries, target file and pkg-config
#    file, the release ones kept;
# 3. the example (examples/, a project of its own) builds against it with
#    find_package, each configuration linking the engine's libraries of its
#    own kind, packs its data with the imported KestEngine::kestpack and
#    runs headless for a few frames, ending with 0 and with its Ogg driver
#    loaded: from its build folder, and installed into a prefix of its own
#    with install(TARGETS) and kest_engine_install_drivers;
# 4. the README's 3D recipe is the example's set-up line for line, and
#    lights its model: without the recipe's line that turns lighting on,
#    the same frame comes out otherwise;
# 5. the example builds with pkg-config alone (g++ and kest-engine.pc) and
#    runs; each installed header compiles alone without a warning; a shared
#    library of a user's links the engine in;
# 6. a project that takes the source tree in with add_subdirectory
#    configures it as the engine alone, with both driver functions and the
#    tools' package names, without the test and benchmark libraries, says
#    that BUILD_SHARED_LIBS leaves the engine static, and finds nothing of
#    the engine's in its own build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The compiler launcher (ccache) of the build under test, for the builds
# made here.
launcher=()
cached=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -z "$cached" ] || launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cached" "-DCMAKE_C_COMPILER_LAUNCHER=$cached")
config=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
config_lower=${config,,}
[ -n "$config" ] && [ "$config" != Debug ] || { echo "the build under test is not a release build: '$config'"; exit 1; }

prefix=$work/prefix
expect_installed() {
  local f
  for f in "$@"; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
  done
}
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
expect_installed include/kest/engine/system/KestSystem.h include/kest/engine/core/KestSystemCore.h \
         include/kest/engine/graphics3d/KestModelEx.h \
         include/kest/platform/gpu/PlatGpu.h lib/libkest_engine.a lib/libkest_platform.a lib/libVirel.so \
         bin/kestpack bin/kagpack lib/pkgconfig/kest-engine.pc \
         lib/cmake/KestEngine/KestEngineConfig.cmake lib/cmake/KestEngine/KestEngineTargets.cmake \
         "lib/cmake/KestEngine/KestEngineTargets-$config_lower.cmake" lib/cmake/KestEngine/KestEngineDrivers.cmake
# Only the public headers: the engine's own *Internal.h stay out.
internal=$(find "$prefix/include" -name '*Internal.h')
[ -z "$internal" ] || { echo "internal headers installed: $internal"; exit 1; }

# The game as its player installs it: the command starts the installed
# copy from another folder, with a home of its own and no XDG folders set,
# and ends with 0.
if [ -x "$build/orvellis" ]; then
  expect_installed bin/orvellis lib/orvellis/orvellis lib/orvellis/data.bin lib/orvellis/libVirel.so \
                   lib/orvellis/gl_states lib/orvellis/ed/Stage1.emd lib/orvellis/ed/Score.dat
  mkdir -p "$work/home" "$work/elsewhere"
  (cd "$work/elsewhere" && env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR \
    -u KEST_GL_STATES HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KEST_CLOCK=virtual \
    KEST_GPU=null KEST_FRAMES=60 KEST_MSGBOX=auto "$prefix/bin/orvellis" >"$work/game.log" 2>&1) ||
    { cat "$work/game.log"; echo "the installed game did not end with 0"; exit 1; }
  [ -d "$work/home/.cache/orvellis" ] || { echo "the installed game made no render-state cache folder"; exit 1; }
fi

mkdir -p "$work/pack/texture"
echo 'a picture' >"$work/pack/texture/a.png"
"$prefix/bin/kestpack" create "$work/data.bin" "$work/pack" >/dev/null
listed=$("$prefix/bin/kestpack" list "$work/data.bin")
grep -q -F 'texture\a.png' <<<"$listed" || { echo "the installed kestpack did not pack the folder"; exit 1; }

# The engine alone in Debug, installed into the same prefix: the Debug
# libraries beside the release ones, each configuration's target file
# naming its own.
cmake -S "$source" -B "$work/engine-debug" -G Ninja -DKEST_ENGINE_ONLY=ON -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
      >"$work/engine-debug.log" || { cat "$work/engine-debug.log"; exit 1; }
cmake --build "$work/engine-debug" -j 2 >>"$work/engine-debug.log" || { tail -50 "$work/engine-debug.log"; exit 1; }
cmake --install "$work/engine-debug" --prefix "$prefix" >>"$work/install.log"
expect_installed lib/libkest_engined.a lib/libkest_platformd.a lib/libkest_engine.a lib/libkest_platform.a \
                 lib/pkgconfig/kest-engine-debug.pc lib/pkgconfig/kest-engine.pc \
                 lib/cmake/KestEngine/KestEngineTargets-debug.cmake
targets=$prefix/lib/cmake/KestEngine/KestEngineTargets
grep -q 'libkest_engined\.a' "$targets-debug.cmake" && ! grep -q 'libkest_engine\.a' "$targets-debug.cmake" &&
  grep -q 'libkest_engine\.a' "$targets-$config_lower.cmake" && ! grep -q 'libkest_engined\.a' "$targets-$config_lower.cmake" ||
  { echo "a configuration's target file does not name its own library"; exit 1; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# One version everywhere: the installed header's macros, the pkg-config
# file and the CMake package.
header=$prefix/include/kest/engine/core/KestVersion.h
header_version=$(sed -n 's/^#define KEST_VERSION_TEXT "\(.*\)"$/\1/p' "$header")
parts=$(sed -n 's/^#define KEST_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$header" | paste -sd.)
package_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$prefix/lib/cmake/KestEngine/KestEngineConfigVersion.cmake")
[ -n "$header_version" ] && [ "$header_version" = "$(pkg-config --modversion kest-engine)" ] &&
  [ "$header_version" = "$parts" ] && [ "$header_version" = "$package_version" ] ||
  { echo "the installed version header ('$header_version', '$parts') is not the package's ('$package_version')"; exit 1; }
[ "$(pkg-config --libs-only-l kest-engine | awk '{print $1, $2}')" = "-lkest_engine -lkest_platform" ] &&
  [ "$(pkg-config --libs-only-l kest-engine-debug | awk '{print $1, $2}')" = "-lkest_engined -lkest_platformd" ] ||
  { echo "the pkg-config files do not name their configurations' libraries"; exit 1; }

# The README's list of Debian packages for an engine-only build holds the
# package (or one that pulls it in) of every pkg-config module the engine
# requires (on Debian; elsewhere there is nothing to compare).
if command -v dpkg-query >/dev/null; then
  listed=$(awk '/^sudo apt-get install/ { on = 1 } on { print; if ($0 !~ /\\$/) exit }' "$source/README.md" |
           tr -s ' \\\n' '\n' | grep -v -x -e sudo -e apt-get -e install -e '')
  [ -n "$listed" ] || { echo "README.md: no apt-get install line"; exit 1; }
  pulled=$listed
  for p in $listed; do
    pulled+=$'\n'$(dpkg-query -W -f='${Depends}' "$p" 2>/dev/null | tr ',|' '\n\n' | sed 's/(.*//; s/:any//; s/ //g')
  done
  for m in $(pkg-config --print-requires kest-engine | awk '{print $1}'); do
    pc=$(readlink -f "$(pkg-config --variable=pcfiledir "$m")/$m.pc")
    owner=$(dpkg -S "$pc" 2>/dev/null | head -1 | cut -d: -f1) || true
    [ -z "$owner" ] || grep -q -x -F "$owner" <<<"$pulled" ||
      { echo "README.md: the Debian packages for an engine-only build lack $owner (pkg-config $m)"; exit 1; }
  done
fi

# Runs the example program $1 headless from another folder: 30 frames, no
# error, and the Ogg driver found beside it (its failure lines name it);
# with $2, frame 20 is written to the folder $2.
run_example() {
  local out shot=()
  [ -z "${2:-}" ] || shot=("KEST_SHOT=$2:20")
  out=$(cd "$work" && env SDL_VIDEODRIVER=offscreen KEST_CLOCK=virtual KEST_FRAMES=30 KEST_MSGBOX=auto "${shot[@]}" \
        "$1" 2>"$work/run.err") || { echo "$1 ended with $?"; cat "$work/run.err"; exit 1; }
  echo "$out"
  grep -q '^kest_example: 3[01] frames' <<<"$out" || { echo "$1 did not run its frames"; exit 1; }
  if grep -q -e 'ERROR' -e 'OggVorbis' "$work/run.err"; then cat "$work/run.err"; exit 1; fi
}

# Builds the example of the folder $1 in the configuration $2 into the
# folder $3 against the prefix, and checks that the program links the
# engine's library $4 and that the build packed the data with kestpack.
build_example() {
  cmake -S "$1" -B "$3" -G Ninja -DCMAKE_BUILD_TYPE="$2" -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}" \
        >"$3.log" || { cat "$3.log"; exit 1; }
  cmake --build "$3" >>"$3.log" || { cat "$3.log"; exit 1; }
  grep -q "Packing the example's data" "$3.log" || { echo "$3: the data was not packed"; exit 1; }
  "$prefix/bin/kestpack" list "$3/data.bin" | grep -q -F 'model\cube.x' || { echo "$3: data.bin lacks the model"; exit 1; }
  ninja -C "$3" -t commands kest_example | tail -1 | grep -q -F "$prefix/lib/$4" ||
    { echo "$3: the $2 example does not link $4"; ninja -C "$3" -t commands kest_example | tail -1; exit 1; }
}
build_example "$source/examples" Release "$work/example" libkest_engine.a
run_example "$work/example/kest_example" "$work/shot-lit"
cmake --install "$work/example" --prefix "$work/game" >>"$work/example.log"
run_example "$work/game/bin/kest_example"
build_example "$source/examples" Debug "$work/example-debug" libkest_engined.a
run_example "$work/example-debug/kest_example"

# The README's 3D recipe, its lines as they stand (leading blanks aside),
# is the example's set-up; without its line that turns lighting on, the
# model comes out otherwise.
strip() { sed -e 's/^[[:space:]]*//' "$@"; }
recipe=$(awk '/^\*\*3D\.\*\*/ { found = 1 } found && /^```cpp$/ { inside = 1; next }
              inside && /^```$/ { exit } inside { print }' "$source/README.md" | strip)
[ -n "$recipe" ] || { echo "README.md: no code block after the 3D recipe"; exit 1; }
[[ "$(strip "$source/examples/main.cpp")" == *"$recipe"* ]] ||
  { echo "the example's 3D set-up is not the README's recipe"; exit 1; }
grep -q -F 'Kest3D::SetRenderState(KestRS::Lighting, 1);' <<<"$recipe" || { echo "the recipe turns no lighting on"; exit 1; }
cp -r "$source/examples" "$work/example-unlit-src"
sed -i '/Kest3D::SetRenderState(KestRS::Lighting, 1);/d' "$work/example-unlit-src/main.cpp"
build_example "$work/example-unlit-src" Release "$work/example-unlit" libkest_engine.a
run_example "$work/example-unlit/kest_example" "$work/shot-unlit"
! cmp -s "$work/shot-lit/shot_000020.png" "$work/shot-unlit/shot_000020.png" ||
  { echo "the recipe's lighting changes nothing in the frame"; exit 1; }

# The example with pkg-config alone.
mkdir -p "$work/pc"
# shellcheck disable=SC2046
g++ -std=c++20 -o "$work/pc/kest_example" "$source/examples/main.cpp" $(pkg-config --cflags --libs kest-engine) \
    >"$work/pc.log" 2>&1 || { cat "$work/pc.log"; exit 1; }
cp "$prefix/lib/libVirel.so" "$work/example/data.bin" "$work/pc/"
run_example "$work/pc/kest_example"

# Every installed header compiles alone, without a warning, with the
# package's flags: a user includes only the headers of the classes used.
mkdir -p "$work/headers"
(cd "$prefix/include/kest" && find . -name '*.h' | sed 's|^\./||' | sort) >"$work/headers/list"
[ -s "$work/headers/list" ] || { echo "no headers installed"; exit 1; }
export header_flags
header_flags=$(pkg-config --cflags kest-engine)
# shellcheck disable=SC2016
xargs -P 4 -I '{}' sh -c 'printf "#include \"%s\"\n" "$1" |
    g++ -std=c++20 -Wall -Wextra -Werror $header_flags -fsyntax-only -x c++ - 2>&1 ||
    echo "the header $1 does not compile alone"' _ '{}' <"$work/headers/list" >"$work/headers.log"
[ ! -s "$work/headers.log" ] || { cat "$work/headers.log"; exit 1; }

# A game's code in a shared library of its own takes the engine's static
# libraries (their thread-local state included).
mkdir -p "$work/shared"
cat >"$work/shared/CMakeLists.txt" <<'SHARED'
cmake_minimum_required(VERSION 3.25)
project(shared LANGUAGES CXX)
find_package(KestEngine 1 REQUIRED)
add_library(gamecore SHARED core.cpp)
target_link_libraries(gamecore PRIVATE KestEngine::kest_engine)
# A target of the user's own charset keeps its literals in UTF-8.
add_library(gamecore_own SHARED own.cpp)
target_link_libraries(gamecore_own PRIVATE KestEngine::kest_engine)
set_target_properties(gamecore_own PROPERTIES KEST_OWN_CHARSET ON)
SHARED
# (Its code also calls the engine with the named constants the headers
# it includes offer.)
cat >"$work/shared/core.cpp" <<'CORE'
#include "KestLight.h"
#include "KestMath.h"
#include "KestSprite.h"
int GameCoreRoll() { KestMath::SetRandomSeed(7); return KestMath::Rand(); }
KestHandle GameCoreSprite() { return KestSprite::Create(64, KEST_PRIMITIVE_TYPE_TEX1, KEST_PRIMITIVE_SORTED); }
void GameCoreLight() { KestLight::SetType(0, KestLightKind::Point); }
static_assert(sizeof("é") == 2, "the engine's charset: code page 932 has no é, it is transliterated to e");
CORE
cat >"$work/shared/own.cpp" <<'OWN'
#include "KestMath.h"
static_assert(sizeof("é") == 3, "KEST_OWN_CHARSET: the literal stays UTF-8");
int GameOwnRoll() { return KestMath::Rand(); }
OWN
cmake -S "$work/shared" -B "$work/shared-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}" >"$work/shared.log" &&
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
add_custom_target(parent_data COMMAND KestEngine::kestpack create data.bin data COMMAND KestEngine::kagpack)
PARENT
echo 'int main() { return 0; }' >"$work/parent/main.cpp"
cmake -S "$work/parent" -B "$work/parent-build" -G Ninja --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DBUILD_SHARED_LIBS=ON >"$work/parent.log" 2>&1 ||
  { cat "$work/parent.log"; exit 1; }
grep -q "builds static libraries only" "$work/parent.log" ||
  { echo "BUILD_SHARED_LIBS=ON passes without a word"; cat "$work/parent.log"; exit 1; }
extra=$(cd "$work/parent-build" && ls -A | grep -v -x -e CMakeCache.txt -e CMakeFiles -e build.ninja \
        -e cmake_install.cmake -e kest || true)
[ -z "$extra" ] || { echo "written into the parent's build folder: $extra"; exit 1; }
echo "package: release and Debug installed side by side, kestpack run, example built in both, packed, run, installed and lit,"
echo "         built with pkg-config, a shared library linked, sub-folder use configured"
