# Installs the game and lets CPack package it.
#
# POSIX: the game where a system's games go (games/ under the prefix, as
# Debian does: /usr/games/ninerooms), its manual pages in section 6, English
# and Traditional Chinese, gzipped, and a .deb that lintian accepts: a
# machine-readable copyright file, a Debian changelog, stripped binaries and
# dependencies from dpkg-shlibdeps, the terminfo library's among them.
#
# Windows: a .zip of the stripped ninerooms.exe, the licence and a short
# reader in Big5 with CR LF, the console's own encoding there.
#
# The web build installs nothing and does not come here.
include(GNUInstallDirs)

set(NINEROOMS_MAINTAINER "ninerooms authors <ninerooms@example.org>"
  CACHE STRING "The package's maintainer, as \"Name <address>\"; a packager sets their own")
# dpkg takes anything, but lintian rejects a maintainer without an address.
if(NOT NINEROOMS_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "NINEROOMS_MAINTAINER must read \"Name <user@host.domain>\", not \"${NINEROOMS_MAINTAINER}\"")
endif()

set(CPACK_PACKAGE_NAME ninerooms)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the ninerooms authors")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  install(TARGETS ninerooms RUNTIME DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt DESTINATION .)
  # The reader is kept in UTF-8 like every text; the zip gets it in Big5,
  # converted by the iconv program. Only installing needs it: without it the
  # game still builds, and installing or packaging stops and says why.
  find_program(NINEROOMS_ICONV iconv)
  set(readme_source ${PROJECT_SOURCE_DIR}/packaging/windows/讀我.txt)
  set(readme_crlf ${PROJECT_BINARY_DIR}/packaging/讀我.utf8.txt)
  set(readme ${PROJECT_BINARY_DIR}/packaging/讀我.txt)
  configure_file(${readme_source} ${readme_crlf} @ONLY NEWLINE_STYLE CRLF)
  if(NINEROOMS_ICONV)
    add_custom_command(OUTPUT ${readme}
      COMMAND ${NINEROOMS_ICONV} -f UTF-8 -t BIG5 -o ${readme} ${readme_crlf}
      DEPENDS ${readme_crlf}
      VERBATIM)
    add_custom_target(ninerooms_readme ALL DEPENDS ${readme})
  else()
    message(STATUS "iconv not found: the game builds, but installing and packaging stop for 讀我.txt")
    install(CODE [[message(FATAL_ERROR "讀我.txt is converted to Big5 by iconv, which was not found: "
      "install it (on Debian it comes with libc-bin; MSYS2 and Git for Windows have one) "
      "or set NINEROOMS_ICONV to its path, and configure again.")]])
  endif()
  install(FILES ${readme} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ninerooms-${PROJECT_VERSION}-windows-x86_64)
  include(CPack)
  return()
endif()

set(NINEROOMS_INSTALL_GAMESDIR "games" CACHE STRING "Where the game is installed, relative to the prefix")
install(TARGETS ninerooms RUNTIME DESTINATION ${NINEROOMS_INSTALL_GAMESDIR})

# Debian wants every manual page and the changelog compressed with
# gzip -9n: best compression, no name or time stamp, so the bytes are the
# same on every build.
find_program(NINEROOMS_GZIP gzip REQUIRED)
function(ninerooms_gzip source output)
  get_filename_component(directory ${output} DIRECTORY)
  get_filename_component(name ${output} NAME_WLE)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${directory}/${name}
    COMMAND ${NINEROOMS_GZIP} -9nf ${directory}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(man_en ${PROJECT_BINARY_DIR}/packaging/man/man6/ninerooms.6.gz)
set(man_zh ${PROJECT_BINARY_DIR}/packaging/man/zh_TW/man6/ninerooms.6.gz)
ninerooms_gzip(${PROJECT_SOURCE_DIR}/doc/ninerooms.6 ${man_en})
ninerooms_gzip(${PROJECT_SOURCE_DIR}/doc/zh_TW/ninerooms.6 ${man_zh})
install(FILES ${man_en} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${man_zh} DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_TW/man6)

# The licence, as Debian's machine-readable copyright file: the text of
# LICENSE after its copyright line, each line indented, blank lines as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(NINEROOMS_LICENSE_TEXT "")
set(license_started OFF)
foreach(line IN LISTS license_lines)
  if(license_started)
    if(line STREQUAL "")
      string(APPEND NINEROOMS_LICENSE_TEXT " .\n")
    else()
      string(APPEND NINEROOMS_LICENSE_TEXT " ${line}\n")
    endif()
  elseif(line MATCHES "^Permission is hereby granted")
    set(license_started ON)
    string(APPEND NINEROOMS_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" NINEROOMS_LICENSE_TEXT "${NINEROOMS_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's revision: the Debian changelog's latest entry must be this
# version, or dpkg and lintian would see two versions of one package.
set(NINEROOMS_DEBIAN_REVISION 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^ninerooms \\(${PROJECT_VERSION}-${NINEROOMS_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog.in must start with an entry for "
    "${PROJECT_VERSION}-${NINEROOMS_DEBIAN_REVISION}; it starts: ${changelog_head}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(changelog ${PROJECT_BINARY_DIR}/packaging/doc/changelog.Debian.gz)
ninerooms_gzip(${PROJECT_BINARY_DIR}/packaging/changelog.Debian ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(ninerooms_docs ALL DEPENDS ${man_en} ${man_zh} ${changelog})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NINEROOMS_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NINEROOMS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis, then the long description: its lines are indented by one
# blank in the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "text adventure in nine rooms, in Traditional Chinese
Walk a grid of three by three rooms, pick up the coins you find and face
the enemy who comes in: fight it, flee from it or pay it off. When you
die, the ferry of the river of the dead asks whether you will board it.
.
All text is in Traditional Chinese, written in the encoding of the
terminal's locale (UTF-8, Big5 and others); the commands are short English
words.")
# The C and C++ libraries the game links with become its dependencies, and
# so does the terminfo library it opens at run time.
find_program(NINEROOMS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NINEROOMS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  include(${CMAKE_CURRENT_LIST_DIR}/TerminfoDependency.cmake)
  ninerooms_terminfo_dependency(terminfo_depends)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${terminfo_depends}")
endif()
include(CPack)
