# Install rules of the engine: its public headers under include/kest in the
# layout of the source tree (engine/<layer>/ and platform/<interface>/), the
# two static libraries, the Ogg driver, the data tools kestpack and kagpack,
# the CMake package KestEngine, whose target KestEngine::kest_engine carries
# the include folders, the compile flags and every library the engine links
# (and KestEngine::kestpack, KestEngine::kagpack the tools), and the
# pkg-config file kest-engine.pc.
#
# A Debug build and a release build install into one prefix side by side:
# the Debug libraries carry the postfix "d" (libkest_engined.a), each
# configuration's target file names its own, and the package's config file
# maps a consumer's configuration onto the nearest one installed. The tools
# and the driver have one name for every configuration (a program loads
# the driver by its name); the last install's copy stays.
include(CMakePackageConfigHelpers)

set(KEST_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KestEngine)
set(KEST_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kest)

set_target_properties(kest_engine kest_platform PROPERTIES DEBUG_POSTFIX d)

# The public headers only: the *Internal.h ones are the engine's own, and no
# public header includes them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/ DESTINATION ${KEST_INCLUDE_DIR}/engine
        FILES_MATCHING PATTERN "*.h" PATTERN "*Internal.h" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ DESTINATION ${KEST_INCLUDE_DIR}/platform
        FILES_MATCHING PATTERN "*.h" PATTERN "*Internal.h" EXCLUDE)
install(FILES ${KEST_GENERATED_CORE_DIR}/KestVersion.h DESTINATION ${KEST_INCLUDE_DIR}/engine/core)
install(TARGETS kest_engine kest_platform EXPORT KestEngineTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${KEST_INCLUDE_DIR})
# The data tools, imported by the package as KestEngine::kestpack and
# KestEngine::kagpack, so that a game's build packs its data with them.
install(TARGETS kestpack kagpack EXPORT KestEngineTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The driver is loaded at run time from beside the program, never linked:
# kest_engine_copy_drivers() and kest_engine_install_drivers() of the
# package put it there.
install(TARGETS Virel EXPORT KestEngineTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT KestEngineTargets NAMESPACE KestEngine:: DESTINATION ${KEST_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestEngineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestEngineConfig.cmake INSTALL_DESTINATION ${KEST_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestEngineConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestEngineConfig.cmake ${PROJECT_BINARY_DIR}/KestEngineConfigVersion.cmake
        ${PROJECT_SOURCE_DIR}/cmake/KestEngineDrivers.cmake DESTINATION ${KEST_PACKAGE_DIR})

# The pkg-config file, for builds without CMake:
#   g++ -std=c++20 main.cpp $(pkg-config --cflags --libs kest-engine)
# The engine's libraries are static and the libraries they use are shared
# ones of the system, so a program links those itself: the pkg-config
# modules of every PkgConfig:: (and SDL2::, PNG::, ...) target the platform
# links stand in Requires, and the platform's other system libraries in
# Libs, where plain `pkg-config --libs` gives them. (Under Requires.private
# only `--static` would give them, and that also gives the static-only
# libraries FFmpeg's own files list in their Libs.private, which Debian's
# development packages do not install: the link fails.) A Debug install
# writes kest-engine-debug.pc, naming the postfixed libraries, beside the
# release's kest-engine.pc. The libraries the platform opens at run time
# (FFmpeg's demuxers, decoders and scaler, FluidSynth, the input method
# framework's client library and GLib) are not linked, so neither file
# names them.
set(KEST_PC_MODULES_SDL2 sdl2)
set(KEST_PC_MODULES_PNG libpng)
set(KEST_PC_MODULES_JPEG libjpeg)
set(KEST_PC_MODULES_ZLIB zlib)
set(KEST_PC_MODULES_KEST_AUDIO vorbisfile)
set(KEST_PC_MODULES_KEST_GPU_LIBS gl egl glu)
set(KEST_PC_MODULES_KEST_FONT freetype2 fontconfig)
set(KEST_PC_MODULES_KEST_MEDIA libswresample libavutil)
set(kest_pc_requires "")
set(kest_pc_libs "")
get_target_property(kest_platform_links kest_platform INTERFACE_LINK_LIBRARIES)
foreach(link ${kest_platform_links})
  if(link MATCHES "^(PkgConfig::|SDL2::|PNG::|JPEG::|ZLIB::)(.+)$")
    set(set_name ${CMAKE_MATCH_2})
    if(NOT DEFINED KEST_PC_MODULES_${set_name})
      message(FATAL_ERROR "kest-engine.pc: no pkg-config module is known for ${link}")
    endif()
    list(APPEND kest_pc_requires ${KEST_PC_MODULES_${set_name}})
  elseif(link STREQUAL "Threads::Threads")
    list(APPEND kest_pc_libs -pthread)
  elseif(link MATCHES "^[a-z0-9_]+$")
    list(APPEND kest_pc_libs -l${link})
  endif()
endforeach()
list(JOIN kest_pc_requires " " KEST_PC_REQUIRES)
list(JOIN kest_pc_libs " " KEST_PC_LIBS)
set(KEST_PC_CFLAGS "-I\${includedir}/kest")
foreach(folder core input_sound_net graphics graphics3d system)
  string(APPEND KEST_PC_CFLAGS " -I\${includedir}/kest/engine/${folder}")
endforeach()
# Narrow literals in Shift-JIS, as the CMake target compiles them (GCC).
string(APPEND KEST_PC_CFLAGS " -finput-charset=UTF-8 -fexec-charset=CP932//TRANSLIT")
file(RELATIVE_PATH KEST_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KEST_PC_TO_PREFIX "${KEST_PC_TO_PREFIX}")
set(KEST_PC_NAME "kest-engine$<$<CONFIG:Debug>:-debug>.pc")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/$<CONFIG>/${KEST_PC_NAME} CONTENT
"prefix=\${pcfiledir}/${KEST_PC_TO_PREFIX}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: Kest engine
Description: The Kest game engine (static libraries; C++20, Shift-JIS text)
Version: ${PROJECT_VERSION}
Requires: ${KEST_PC_REQUIRES}
Libs: -L\${libdir} -l$<TARGET_FILE_BASE_NAME:kest_engine> -l$<TARGET_FILE_BASE_NAME:kest_platform> ${KEST_PC_LIBS}
Cflags: ${KEST_PC_CFLAGS}
")
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/$<CONFIG>/${KEST_PC_NAME}
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
