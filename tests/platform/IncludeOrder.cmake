# The platform folders stand in one order. os is at the bottom; window and
# net stand on os alone among the three (the window pump reaches the
# sockets through os's pump hooks, the system report reaches the screen
# size through os's display-size source); every other folder may include
# the folders listed for it. A part above that a lower one serves hands
# itself over rather than being called: the input method its receiver of
# the window's text editing, the media part the pictures of its movie
# windows; the texture level count the device and the image loader share
# is the device's. Every include between two folders that goes another way
# is listed, and the check fails, unless it is named in
# known_against_order below (none is now), so that none joins unseen.
#
#   cmake -DPLATFORM=<the platform folder> -P IncludeOrder.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT PLATFORM)
  message(FATAL_ERROR "PLATFORM (the platform folder to check) is not set")
endif()

set(folders os window net sound gdi music input gpu d3dx media cdrom)
set(may_include_os os)
set(may_include_sound sound)
set(may_include_gdi os gdi)
set(may_include_net os net)
set(may_include_music os sound music)
set(may_include_window os gdi window)
set(may_include_input os window input)
set(may_include_gpu os gdi window gpu)
set(may_include_d3dx gdi gpu d3dx)
set(may_include_media os sound window d3dx media)
set(may_include_cdrom sound window cdrom)
# source|folder it includes: the known includes against the order.
set(known_against_order)

set(faults 0)
if(NOT EXISTS "${PLATFORM}/os")
  message(FATAL_ERROR "no folder os in ${PLATFORM}")
endif()
foreach(folder ${folders})
  # A tree may hold only some of the folders (a planted one for the check's
  # own test); the real tree holds them all.
  if(NOT EXISTS "${PLATFORM}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${PLATFORM}/${folder}/*.h" "${PLATFORM}/${folder}/*.cpp")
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
      if(line MATCHES "(platform/|\\.\\./)([a-z0-9]+)/" AND CMAKE_MATCH_2 IN_LIST folders)
        set(target ${CMAKE_MATCH_2})
        if(NOT target IN_LIST may_include_${folder} AND NOT "${name}|${target}" IN_LIST known_against_order)
          message(STATUS "${name} includes ${target}/ (${folder} may include ${allowed}): ${line}")
          math(EXPR faults "${faults} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the order of the platform folders")
endif()
