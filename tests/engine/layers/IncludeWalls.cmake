# The include walls between the engine's layers: with the include path of
# a layer, the headers of that layer, of the layers below it and of the
# platform compile, and a header of a layer above it is not found, neither
# by its name nor by its path from the repository root.
#
#   cmake -DKEST_CXX=<compiler> -DKEST_LAYER_PATHS=<file> -DKEST_PROBE=<Probe.cpp> -P IncludeWalls.cmake
#
# The paths file sets KEST_INCLUDES_<layer> to the include folders of the
# layer's sources.
cmake_minimum_required(VERSION 3.25)
include(${KEST_LAYER_PATHS})

# layer, header, expected (found | missing)
set(cases
    "core|platform/os/PlatClock.h|found"
    "core|KestSystemCore.h|found"
    "core|KestTexture.h|missing"
    "core|engine/graphics/KestTexture.h|missing"
    "core|engine/system/KestSystem.h|missing"
    "graphics|KestTexture.h|found"
    "graphics|KestSystemCore.h|found"
    "graphics|KestSound.h|missing"
    "graphics|engine/input_sound_net/KestSound.h|missing"
    "graphics|KestSystem.h|missing"
    "graphics|KestCamera.h|missing"
    "graphics|engine/graphics3d/KestCamera.h|missing"
    "graphics3d|KestCamera.h|found"
    "graphics3d|KestTexture.h|found"
    "graphics3d|KestSound.h|missing"
    "input_sound_net|KestSound.h|found"
    "input_sound_net|KestSystem.h|missing"
    "input_sound_net|engine/system/KestSystem.h|missing")

set(failures "")
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  set(flags "")
  foreach(dir ${KEST_INCLUDES_${layer}})
    list(APPEND flags "-I${dir}")
  endforeach()
  execute_process(COMMAND ${KEST_CXX} -std=c++20 -fsyntax-only -finput-charset=UTF-8 ${flags}
                          "-DKEST_PROBE_HEADER=\"${header}\"" ${KEST_PROBE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  get_filename_component(name "${header}" NAME)
  if(expected STREQUAL "found" AND NOT result EQUAL 0)
    list(APPEND failures "${layer}: ${header} does not compile:\n${output}")
  elseif(expected STREQUAL "missing")
    if(result EQUAL 0)
      list(APPEND failures "${layer}: ${header} compiles, though it is a higher layer's")
    elseif(NOT output MATCHES "${name}: No such file or directory")
      list(APPEND failures "${layer}: ${header} failed for another reason than a missing file:\n${output}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases count)
message(STATUS "${count} include cases as expected")
