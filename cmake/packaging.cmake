# The packages a user installs, made by cpack in a build tree (scripts/package.sh makes and checks
# both): on Linux a Debian package of both programs and their man pages, its dependencies
# computed by dpkg-shlibdeps; from the Windows build a ZIP of spritegif.exe and a README.
set(CPACK_PACKAGE_NAME spritegif)
set(CPACK_PACKAGE_CONTACT "spritegif developers <spritegif@example.org>" CACHE STRING
    "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert cel, cow and cl2 sprite files into GIF images and back")
set(CPACK_PACKAGE_DESCRIPTION
    "spritegif decodes every frame of a paletted, run-length-encoded sprite file (the cel, cow and
cl2 layouts), infers its width, and writes it as a GIF, with a batch script that merges the
frames of each animation. spritegif-encode turns images (netpbm files and GIFs) back into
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
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The frames go through netpbm's ppmtogif; gifsicle merges the animations on Unix.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS netpbm)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS gifsicle)
endif()

include(CPack)
