# The platform folders os, window and net stand in one order: os at the
# bottom, window and net each on os alone (the window pump reaches the
# sockets through os's pump hooks, the system report reaches the screen
# size through os's display-size source). Every include among the three
# that goes the other way is listed, and the check fails.
#
#   cmake -DPLATFORM=<the platform folder> -P IncludeOrder.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT PLATFORM)
  message(FATAL_ERROR "PLATFORM (the platform folder to check) is not set")
endif()

set(may_include_os os)
set(may_include_window os window)
set(may_include_net os net)

set(faults 0)
foreach(folder os window net)
  file(GLOB sources "${PLATFORM}/${folder}/*.h" "${PLATFORM}/${folder}/*.cpp")
  # An empty folder means a wrong path, not a clean tree.
  if(NOT sources)
    message(FATAL_ERROR "no sources in ${PLATFORM}/${folder}")
  endif()
  string(REPLACE ";" ", " allowed "${may_include_${folder}}")
  foreach(src ${sources})
    file(RELATIVE_PATH name ${PLATFORM} ${src})
    file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      # "platform/net/..." from the source root, or "../net/..." beside it.
      if(line MATCHES "(platform/|\\.\\./)(os|window|net)/")
        set(target ${CMAKE_MATCH_2})
        if(NOT target IN_LIST may_include_${folder})
          message(STATUS "${name} includes ${target}/ (${folder} may include ${allowed}): ${line}")
          math(EXPR faults "${faults} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the order of os, window and net")
endif()
