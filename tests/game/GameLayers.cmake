# The game's layers run one way: a file includes headers of its own folder
# and of the layers below it, never of its own layer's other folders or of
# a layer above it. From the top: the shell; the scenes and stages; the kit
# the scenes are built from, the actors and the texts; the floor.
#
#   cmake -DGAME=<game folder> -P GameLayers.cmake
#
# The game's folders are all on one include path, so a header is known by
# its bare name; a name that two folders hold is itself a failure.
cmake_minimum_required(VERSION 3.25)

set(rank_shell 3)
set(rank_scenes 2)
set(rank_kit 1)
set(rank_actors 1)
set(rank_content 1)
set(rank_floor 0)

set(failures "")
file(GLOB_RECURSE headers RELATIVE ${GAME} ${GAME}/*.h)
foreach(header ${headers})
  string(REGEX MATCH "^[^/]+" folder "${header}")
  get_filename_component(name "${header}" NAME)
  if(DEFINED folder_of_${name})
    list(APPEND failures "${name} lies in both ${folder_of_${name}}/ and ${folder}/")
  endif()
  set(folder_of_${name} ${folder})
endforeach()

set(count 0)
file(GLOB_RECURSE sources RELATIVE ${GAME} ${GAME}/*.h ${GAME}/*.cpp)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED rank_${folder})
    continue()
  endif()
  file(STRINGS ${GAME}/${source} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" included "${line}")
    get_filename_component(name "${included}" NAME)
    if(NOT DEFINED folder_of_${name})
      continue()
    endif()
    set(other ${folder_of_${name}})
    math(EXPR count "${count} + 1")
    if(NOT other STREQUAL folder AND NOT rank_${other} LESS rank_${folder})
      list(APPEND failures "${source} includes ${other}/${name}, which is not below ${folder}/")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${count} includes between the game's files run downwards")
