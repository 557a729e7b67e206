# Installs the game and lets CPack package it.
#
# POSIX: the game where a system's games go (games/ under the prefix, as
# Debian does: /usr/games/ninerooms), its manual pages in section 6, English
# and Traditional Chinese, gzipped, and a .deb that lintian accepts: a
# machine-readable copyright file, a Debian changelog, stripped binaries and
# dependencies from dpkg-shlibdeps, the terminfo library's among them.
#
# Windows: a .zip of the stripped ninerooms.exe (with its icon, version
# information and manifest), the rules as web pages, the licence, the
# notices of the runtime libraries linked into it and a short Chinese
# reader, the texts with CR LF, the reader in UTF-8 with its signature.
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

# The date of the changelog's latest entry, the release's: as YYYY-MM-DD
# for the AppStream file, and as seconds since 1970 for packages built from
# sources without their history.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in changelog_signature REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_signature MATCHES ", ([0-9][0-9]?) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/debian/changelog.in: no date in its latest entry's last line: ${changelog_signature}")
endif()
set(release_day ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} release_month)
math(EXPR release_month "${release_month} + 1")
math(EXPR NINEROOMS_RELEASE_DATE "${release_year} * 10000 + ${release_month} * 100 + ${release_day}")
string(REGEX REPLACE "^(....)(..)(..)$" "\\1-\\2-\\3" NINEROOMS_RELEASE_DATE ${NINEROOMS_RELEASE_DATE})
# Days from 1970-01-01 to the civil date (H. Hinnant's days_from_civil).
set(y ${release_year})
if(release_month LESS_EQUAL 2)
  math(EXPR y "${y} - 1")
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
math(EXPR mp "(${release_month} + 9) % 12")
math(EXPR doy "(153 * ${mp} + 2) / 5 + ${release_day} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR release_epoch "(${era} * 146097 + ${doe} - 719468) * 86400")

# Reproducible packages: the same sources give the same .deb and .zip
# wherever and whenever they are built. Their files' times are
# SOURCE_DATE_EPOCH (binutils' strip also takes a Windows program's time
# stamp from it): the environment's when it is set, else the last commit's
# time, else the release's date. (The objects carry no folder's path:
# -ffile-prefix-map, in the top CMakeLists.txt.)
set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT source_date_epoch MATCHES "^[0-9]+$")
  set(source_date_epoch ${release_epoch})
  find_package(Git QUIET)
  if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
    if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(source_date_epoch ${commit_time})
    endif()
  endif()
endif()
set(NINEROOMS_SOURCE_DATE_EPOCH ${source_date_epoch} CACHE INTERNAL "The packages' SOURCE_DATE_EPOCH")
# CPack reads it from its own environment, which this sets unless the
# packager's already does.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/CPackProjectConfig.cmake
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${NINEROOMS_SOURCE_DATE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
if(WIN32)
  install(TARGETS ninerooms RUNTIME DESTINATION .)
  set(windows_source ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(windows_build ${PROJECT_BINARY_DIR}/packaging)

  # The texts as Notepad reads them on every Windows: CR LF, and the
  # Chinese reader in UTF-8 with its signature (a byte order mark), without
  # which Notepad would take the system's code page.
  string(ASCII 239 187 191 utf8_signature)
  function(ninerooms_windows_text source output signature)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${output} "${signature}${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()
  ninerooms_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${windows_build}/LICENSE.txt "")
  ninerooms_windows_text(${windows_source}/THIRD-PARTY-NOTICES.txt ${windows_build}/THIRD-PARTY-NOTICES.txt "")
  ninerooms_windows_text(${windows_source}/讀我.txt ${windows_build}/讀我.txt "${utf8_signature}")
  install(FILES ${windows_build}/LICENSE.txt ${windows_build}/THIRD-PARTY-NOTICES.txt ${windows_build}/讀我.txt
    DESTINATION .)

  # The rules: both manual pages as web pages, rendered by mandoc. Only
  # installing needs it: without it the game still builds, and installing
  # or packaging stops and says why.
  find_program(NINEROOMS_MANDOC mandoc)
  set(rules_zh ${windows_build}/規則.html)
  set(rules_en ${windows_build}/rules.html)
  if(NINEROOMS_MANDOC)
    set(render ${windows_source}/ManualAsHtml.cmake)
    add_custom_command(OUTPUT ${rules_zh}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${NINEROOMS_MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/doc/zh_TW/ninerooms.6
              -DOUTPUT=${rules_zh} -DLANGUAGE=zh-Hant -DVOLUME=遊戲手冊 -P ${render}
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/zh_TW/ninerooms.6 ${render}
      VERBATIM)
    add_custom_command(OUTPUT ${rules_en}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${NINEROOMS_MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/doc/ninerooms.6
              -DOUTPUT=${rules_en} -DLANGUAGE=en -P ${render}
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/ninerooms.6 ${render}
      VERBATIM)
    add_custom_target(ninerooms_rules_html ALL DEPENDS ${rules_zh} ${rules_en})
  else()
    message(STATUS "mandoc not found: the game builds, but installing and packaging stop for the rules' pages")
    install(CODE [[message(FATAL_ERROR "The manual pages are rendered as 規則.html and rules.html by mandoc, "
      "which was not found: install it (Debian package mandoc) or set NINEROOMS_MANDOC to its path, "
      "and configure again.")]])
  endif()
  install(FILES ${rules_zh} ${rules_en} DESTINATION .)

  # The program's resources: the nine rooms as its icon, drawn by the
  # site's icon script (which needs Node.js), the version information and
  # the manifest.
  enable_language(RC)
  find_program(NINEROOMS_NODE NAMES node nodejs)
  set(NINEROOMS_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(NINEROOMS_MANIFEST ${windows_build}/ninerooms.manifest)
  configure_file(${windows_source}/ninerooms.manifest.in ${NINEROOMS_MANIFEST} @ONLY)
  set(resource_depends ${NINEROOMS_MANIFEST})
  if(NINEROOMS_NODE)
    set(icon ${windows_build}/ninerooms.ico)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${NINEROOMS_NODE} ${PROJECT_SOURCE_DIR}/web/icons.mjs --ico ${icon}
      DEPENDS ${PROJECT_SOURCE_DIR}/web/icons.mjs
      COMMENT "Drawing the program's icon"
      VERBATIM)
    add_custom_target(ninerooms_icon DEPENDS ${icon})
    add_dependencies(ninerooms ninerooms_icon)
    set(NINEROOMS_ICON_RESOURCE "1 ICON \"${icon}\"")
    list(APPEND resource_depends ${icon})
  else()
    message(WARNING "Node.js not found: ninerooms.exe is built without its icon")
    set(NINEROOMS_ICON_RESOURCE "")
  endif()
  configure_file(${windows_source}/ninerooms.rc.in ${windows_build}/ninerooms.rc @ONLY)
  target_sources(ninerooms PRIVATE ${windows_build}/ninerooms.rc)
  set_source_files_properties(${windows_build}/ninerooms.rc PROPERTIES OBJECT_DEPENDS "${resource_depends}")
  if(MSVC)
    # The manifest is the resource's; the linker would add one of its own.
    target_link_options(ninerooms PRIVATE /MANIFEST:NO)
  endif()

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

# Folders as Debian's own packages have them, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Software centres and menus: the AppStream file and the desktop entry,
# named by the component's ID (reverse DNS; a packager with a domain of
# their own sets it).
set(NINEROOMS_APPSTREAM_ID "org.example.ninerooms" CACHE STRING "The AppStream component's ID, reverse DNS")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/${NINEROOMS_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/ninerooms.desktop.in
  ${PROJECT_BINARY_DIR}/packaging/${NINEROOMS_APPSTREAM_ID}.desktop COPYONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${NINEROOMS_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${NINEROOMS_APPSTREAM_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)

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
