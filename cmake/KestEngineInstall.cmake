# Install rules of the engine: its public headers under include/kest in the
# layout of the source tree (engine/<layer>/ and platform/<interface>/), the
# two static libraries, the Ogg driver, the data tools kestpack and kagpack
# and the CMake package KestEngine, whose one target KestEngine::kest_engine
# carries the include folders, the compile flags and every library the
# engine links.
include(CMakePackageConfigHelpers)

set(KEST_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KestEngine)
set(KEST_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kest)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/ DESTINATION ${KEST_INCLUDE_DIR}/engine
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ DESTINATION ${KEST_INCLUDE_DIR}/platform
        FILES_MATCHING PATTERN "*.h")
install(TARGETS kest_engine kest_platform EXPORT KestEngineTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${KEST_INCLUDE_DIR})
install(TARGETS kestpack kagpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
