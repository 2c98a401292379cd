# The layer check of the engine library, run after every build of it:
#
#   cmake -DKEST_NM=<nm> [-DKEST_CXXFILT=<c++filt>] -DKEST_LAYER_FILE=<file>
#         [-DKEST_REPORT_ONLY=ON] -P KestLayerCheck.cmake
#
# The layer file sets KEST_CHECK_LAYERS (the layers, lowest first) and, for
# each layer L, KEST_CHECK_OBJECTS_L (its object files) and KEST_CHECK_SEES_L
# (the layers its sources may use, L among them). A symbol an object of L
# leaves undefined must be defined in a layer L sees, or outside the engine
# altogether (the C++ library, SDL ...): a symbol that only a layer L does
# not see defines is a call that goes the wrong way, which the include walls
# of the build do not catch (a declaration in a low layer defined higher up).
# Every such reference is listed and the check fails, unless it only reports.
cmake_minimum_required(VERSION 3.25)

include(${KEST_LAYER_FILE})

# Runs nm over the objects of one layer; out: the lines "object: symbol type ...".
function(kest_layer_symbols layer out)
  set(objects ${KEST_CHECK_OBJECTS_${layer}})
  if(NOT objects)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${KEST_NM} -A -P -g ${objects} OUTPUT_VARIABLE text RESULT_VARIABLE result
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "layer check: ${KEST_NM} failed on the ${layer} layer: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Where each symbol is defined: KEST_DEFINED_<symbol> lists the layers.
foreach(layer ${KEST_CHECK_LAYERS})
  kest_layer_symbols(${layer} lines_${layer})
  foreach(line ${lines_${layer}})
    if(line MATCHES "^[^ ]+: ([^ ]+) ([A-Za-z]) ")
      if(NOT CMAKE_MATCH_2 STREQUAL "U" AND NOT CMAKE_MATCH_2 STREQUAL "w" AND NOT CMAKE_MATCH_2 STREQUAL "v")
        list(APPEND "KEST_DEFINED_${CMAKE_MATCH_1}" ${layer})
      endif()
    endif()
  endforeach()
endforeach()

set(found "")
set(count 0)
foreach(layer ${KEST_CHECK_LAYERS})
  foreach(line ${lines_${layer}})
    if(NOT line MATCHES "^([^ ]+): ([^ ]+) U")
      continue()
    endif()
    set(object "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    if(NOT DEFINED "KEST_DEFINED_${symbol}")
      continue()  # outside the engine
    endif()
    set(seen FALSE)
    foreach(home ${KEST_DEFINED_${symbol}})
      if(home IN_LIST KEST_CHECK_SEES_${layer})
        set(seen TRUE)
      endif()
    endforeach()
    if(NOT seen)
      math(EXPR count "${count} + 1")
      string(REPLACE ";" ", " homes "${KEST_DEFINED_${symbol}}")
      get_filename_component(name "${object}" NAME)
      list(APPEND found "${layer} ${name} -> ${symbol} (${homes})")
    endif()
  endforeach()
endforeach()

if(count EQUAL 0)
  message(STATUS "layer check: no layer of the engine uses a symbol of a layer above it")
  return()
endif()

# The references with their names demangled where c++filt is at hand.
list(JOIN found "\n" report)
if(KEST_CXXFILT)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${report}" COMMAND ${KEST_CXXFILT}
                  OUTPUT_VARIABLE report OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(KEST_REPORT_ONLY)
  message(STATUS "layer check: ${count} references to symbols of a higher layer:\n${report}")
else()
  message(FATAL_ERROR "layer check: ${count} references to symbols of a higher layer "
                      "(layer object -> symbol (the layers defining it)):\n${report}")
endif()
