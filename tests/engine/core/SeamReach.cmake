# What a game reaches of the platform through the seam: the names the seam
# gives are declared for a file that includes only the seam, and no other
# platform call, type or test seam is (the writes, times and names of the
# file layer, the message box itself and its recorder, the window).
#
#   cmake -DKEST_CXX=<compiler> -DKEST_LAYER_PATHS=<file> -DKEST_PROBE=<SeamProbe.cpp> -P SeamReach.cmake
#
# The paths file sets KEST_INCLUDES_core to the include folders of the
# engine's core layer, where the seam lies.
cmake_minimum_required(VERSION 3.25)
include(${KEST_LAYER_PATHS})

set(given CloseFile FileHandle FolderLock GetFileSize kFolderLockWaitMs kInvalidFile MoveOutsideFileAside
          OpenExisting ReadFile ReadOutsideFile RemoveLeftOverTemporaries ReplaceOutsideFile kAnswerYes
          kBoxIconError kBoxOk kBoxYesNo)
set(kept CreateAlways OpenExistingForUpdate WriteFile SetFilePosition GetFileTimes SetFileTimes TempFolder
         FindStoredName SetFolderLockPause MessageBox MessageBoxRecord QueueMessageBoxAnswer
         RecordedMessageBoxes SetMessageBoxScreen Window)

set(flags "")
foreach(dir ${KEST_INCLUDES_core})
  list(APPEND flags "-I${dir}")
endforeach()
set(failures "")
foreach(name ${given} ${kept})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${KEST_CXX} -std=c++20 -fsyntax-only -finput-charset=UTF-8 ${flags}
                          -DKEST_PROBE_NAME=${name} ${KEST_PROBE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(name IN_LIST given AND NOT result EQUAL 0)
    list(APPEND failures "plat::${name} is not declared through the seam:\n${output}")
  elseif(name IN_LIST kept)
    if(result EQUAL 0)
      list(APPEND failures "plat::${name} is in reach through the seam")
    elseif(NOT output MATCHES "'${name}' has not been declared in 'plat'")
      list(APPEND failures "plat::${name} failed for another reason than being out of reach:\n${output}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH given given_count)
list(LENGTH kept kept_count)
message(STATUS "${given_count} names given through the seam, ${kept_count} out of its reach")
