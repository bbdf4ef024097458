# The packages a user installs, made by cpack in a build tree (scripts/package.sh makes and checks
# them): on Linux the Debian package spritegif of both programs, their man pages and the shared
# library, its dependencies computed by dpkg-shlibdeps, and libspritegif-dev of what a program
# that uses the library is built with (the install components programs and development); from
# the Windows build a ZIP of spritegif.exe, a README and the DLL with its import library and
# header.
set(CPACK_PACKAGE_NAME spritegif)
set(CPACK_PACKAGE_CONTACT "spritegif developers <spritegif@example.org>" CACHE STRING
    "Maintainer named in the packages")
set(spritegif_summary "convert cel, cow and cl2 sprite files into GIF images and back")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${spritegif_summary})
set(CPACK_PACKAGE_DESCRIPTION
    "spritegif decodes every frame of a paletted, run-length-encoded sprite file (the cel, cow and
cl2 layouts), infers its width, and writes it as a GIF, with a batch script that merges the
frames of each animation. spritegif-encode turns images (netpbm files, GIFs and PNGs) back into
sprite files of the three layouts.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows-readme.txt ${CMAKE_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs development)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The shlibs file and the ldconfig trigger of the shared library.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # Each package's description starts with a summary line of its own; cpack would put the
  # summary of the programs before both.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME spritegif)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${spritegif_summary}
${CPACK_PACKAGE_DESCRIPTION} libspritegif, the shared library
beside them, decodes and encodes the three layouts for programs in C.")
  # The frames go through netpbm's ppmtogif; gifsicle merges the animations on Unix.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS netpbm)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS gifsicle)

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libspritegif-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "spritegif (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "C library for cel, cow and cl2 sprite files: development files
The header spritegif.h, the static library, spritegif.pc and the CMake package
(find_package(spritegif)) of libspritegif, which decodes the frames of sprite files
in memory and encodes frames into them.")
endif()

include(CPack)
