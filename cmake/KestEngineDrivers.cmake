# kest_engine_copy_drivers(TARGET): copies the engine's run-time drivers
# (the Ogg Vorbis driver) beside the program after every build of it, where
# the engine loads them from. For the installed package and for a project
# that takes the source tree in as a sub-folder alike.
function(kest_engine_copy_drivers target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:KestEngine::Virel> $<TARGET_FILE_DIR:${target}>)
endfunction()
