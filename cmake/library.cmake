# libspritegif: the core's objects and the C API (include/spritegif.h), built static and shared.
# The program's target is spritegif, so the libraries' targets are spritegif_static and
# spritegif_shared; both files are called libspritegif, and the CMake package gives them as
# spritegif::spritegif (shared) and spritegif::spritegif_static.

set(capi_sources ${PROJECT_SOURCE_DIR}/src/capi/spritegif.cpp ${PROJECT_SOURCE_DIR}/src/capi/frame_walk.cpp)
set(capi_public_include $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

add_library(spritegif_static STATIC ${capi_sources} $<TARGET_OBJECTS:spritegif_objects>)
target_include_directories(spritegif_static PUBLIC ${capi_public_include} PRIVATE src)
# A Windows program that links the static library must not look for the functions in a DLL.
target_compile_definitions(spritegif_static PUBLIC SPRITEGIF_STATIC)
set_target_properties(spritegif_static PROPERTIES OUTPUT_NAME spritegif EXPORT_NAME spritegif_static)
# The core's objects carry no link of their own: the PNGs' zlib comes with each library.
target_link_libraries(spritegif_static PRIVATE ZLIB::ZLIB)

add_library(spritegif_shared SHARED ${capi_sources} $<TARGET_OBJECTS:spritegif_objects>)
target_include_directories(spritegif_shared PUBLIC ${capi_public_include} PRIVATE src)
target_compile_definitions(spritegif_shared PRIVATE SPRITEGIF_BUILDING_DLL)
set_target_properties(spritegif_shared PROPERTIES OUTPUT_NAME spritegif EXPORT_NAME spritegif
                      VERSION ${PROJECT_VERSION} SOVERSION 1
                      C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(spritegif_shared PRIVATE ZLIB::ZLIB)
if(WIN32)
  # The DLL carries its C and C++ runtimes, as the .exe does, so that it needs no other DLL; it
  # exports what the header marks for export, and nothing else.
  target_link_options(spritegif_shared PRIVATE -static -static-libgcc -static-libstdc++)
else()
  # Only the C API leaves the shared library: the core's C++ symbols stay inside it.
  set(capi_symbol_map ${PROJECT_SOURCE_DIR}/src/capi/spritegif.map)
  target_link_options(spritegif_shared PRIVATE -Wl,--version-script=${capi_symbol_map} -Wl,--no-undefined)
  set_target_properties(spritegif_shared PROPERTIES LINK_DEPENDS ${capi_symbol_map})
endif()

# What cmake --install puts beside the programs: on Linux the shared library goes with them
# (the Debian package spritegif), the header, the static library, spritegif.pc and the CMake
# package into the development component (libspritegif-dev). The Windows ZIP takes the DLL
# beside spritegif.exe, its import library in lib/ and the header in include/.
install(TARGETS spritegif_shared EXPORT spritegif-targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT programs NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/spritegif.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(NOT WIN32)
  install(TARGETS spritegif_static EXPORT spritegif-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

  # spritegif.pc finds the prefix from its own place, so that the file stays right wherever the
  # tree is installed or unpacked.
  file(RELATIVE_PATH pc_prefix_from_pcfiledir /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")
  configure_file(cmake/spritegif.pc.in ${CMAKE_BINARY_DIR}/spritegif.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/spritegif.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

  set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/spritegif)
  install(EXPORT spritegif-targets NAMESPACE spritegif:: DESTINATION ${cmake_package_dir} COMPONENT development)
  include(CMakePackageConfigHelpers)
  configure_package_config_file(cmake/spritegif-config.cmake.in ${CMAKE_BINARY_DIR}/spritegif-config.cmake
                                INSTALL_DESTINATION ${cmake_package_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/spritegif-config-version.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/spritegif-config.cmake ${CMAKE_BINARY_DIR}/spritegif-config-version.cmake
          DESTINATION ${cmake_package_dir} COMPONENT development)
endif()
