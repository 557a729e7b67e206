# Installs the game where a system's games go (games/ under the prefix, as
# Debian does: /usr/games/ninerooms) with its manual page in section 6, and
# lets CPack make a .deb of it.
include(GNUInstallDirs)
set(NINEROOMS_INSTALL_GAMESDIR "games" CACHE STRING "Where the game is installed, relative to the prefix")
install(TARGETS ninerooms RUNTIME DESTINATION ${NINEROOMS_INSTALL_GAMESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/ninerooms.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_PACKAGE_NAME ninerooms)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text adventure in nine rooms, in Traditional Chinese")
set(CPACK_PACKAGE_DESCRIPTION
  "Walk a grid of nine rooms, pick up coins, and fight, flee from or pay off\n the enemy who comes in. All text is Traditional Chinese, in UTF-8 or Big5.")
set(CPACK_PACKAGE_CONTACT "ninerooms developers")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ libraries the game links with become its dependencies.
find_program(NINEROOMS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NINEROOMS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
