# kest_engine_copy_drivers(TARGET): copies the engine's run-time drivers
# (the Ogg Vorbis driver) beside the program after every build of it, where
# the engine loads them from. For the installed package and for a project
# that takes the source tree in as a sub-folder alike.
function(kest_engine_copy_drivers target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:KestEngine::Virel> $<TARGET_FILE_DIR:${target}>)
endfunction()

# kest_engine_install_drivers(DESTINATION DIR): installs the same drivers
# into DIR, the folder of the install prefix the program is installed into
# (install(TARGETS mygame) puts it in bin), so that the installed program
# finds them beside it too.
function(kest_engine_install_drivers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION" "")
  if(NOT arg_DESTINATION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kest_engine_install_drivers: the form is kest_engine_install_drivers(DESTINATION <dir>)")
  endif()
  install(FILES $<TARGET_FILE:KestEngine::Virel> DESTINATION ${arg_DESTINATION})
endfunction()
