# The layer check of the build (cmake/KestLayerCheck.cmake) on two layers
# of two objects each: a low layer whose objects use only their own layer
# passes, and one that uses a function only the high layer defines fails,
# naming the object and the function.
#
#   cmake -DKEST_CXX=<compiler> -DKEST_NM=<nm> -DKEST_CHECK=<KestLayerCheck.cmake>
#         -DKEST_FIXTURES=<folder> -DKEST_WORK=<folder> -P LayerCheck.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${KEST_WORK})
function(compile source object)
  execute_process(COMMAND ${KEST_CXX} -c ${ARGN} ${KEST_FIXTURES}/${source} -o ${KEST_WORK}/${object}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} does not compile: ${errors}")
  endif()
endfunction()
compile(LowLayer.cpp Low.o)
compile(LowLayer.cpp LowUpward.o -DKEST_PROBE_UPWARD)
compile(HighLayer.cpp High.o)

# low, high; out: the check's result and its report.
function(run_check low out_result out_text)
  file(WRITE ${KEST_WORK}/layers.cmake
       "set(KEST_CHECK_LAYERS low high)\n"
       "set(KEST_CHECK_SEES_low low)\nset(KEST_CHECK_SEES_high low high)\n"
       "set(KEST_CHECK_OBJECTS_low ${KEST_WORK}/${low})\nset(KEST_CHECK_OBJECTS_high ${KEST_WORK}/High.o)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DKEST_NM=${KEST_NM} -DKEST_LAYER_FILE=${KEST_WORK}/layers.cmake
                          -P ${KEST_CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_check(Low.o result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check fails on layers that use nothing above them:\n${text}")
endif()
run_check(LowUpward.o result text)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passes a low layer that calls the high layer:\n${text}")
endif()
if(NOT text MATCHES "1 references" OR NOT text MATCHES "low LowUpward.o -> _Z8HighOnlyv \\(high\\)")
  message(FATAL_ERROR "the check does not name the upward reference:\n${text}")
endif()
message(STATUS "the layer check passes clean layers and stops an upward call")
