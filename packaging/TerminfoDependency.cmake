# The package's dependency on the terminfo library. The game opens it with
# dlopen (src/console/Terminfo.cpp), so dpkg-shlibdeps, reading what the
# game is linked with, never sees it. Instead dpkg-shlibdeps reads a probe
# linked with the library and calling the functions the game looks up,
# next to a reference program linked with nothing else: what the two share
# goes to Pre-Depends, which dpkg-shlibdeps then leaves out of Depends, so
# Depends holds the library's own entry ("libtinfo6 (>= 6)" on Debian 12).
#
# ninerooms_terminfo_dependency(VARIABLE) sets VARIABLE to that entry, or
# to nothing, with a warning, where it cannot be found out.
function(ninerooms_terminfo_dependency variable)
  set(${variable} "" PARENT_SCOPE)
  # The names the game tries, in its order.
  find_library(NINEROOMS_TERMINFO_LIBRARY NAMES tinfo ncursesw ncurses)
  if(NOT NINEROOMS_TERMINFO_LIBRARY)
    message(WARNING "The terminfo library was not found (Debian package libncurses-dev): "
      "the package will not depend on it")
    return()
  endif()
  if(NINEROOMS_TERMINFO_DEPENDS_OF STREQUAL NINEROOMS_TERMINFO_LIBRARY)
    set(${variable} "${NINEROOMS_TERMINFO_DEPENDS}" PARENT_SCOPE)
    return()
  endif()

  set(work ${PROJECT_BINARY_DIR}/packaging/terminfo-dependency)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/debian)
  # dpkg-shlibdeps wants a control file, which it does not read for this.
  file(WRITE ${work}/debian/control "")
  try_compile(probe_built
    SOURCE_FROM_CONTENT probe.cpp [[
#include <term.h>
int main() {
  int error = 0;
  if (setupterm(nullptr, 1, &error) == 0) {
    (void)tigetstr("clear");
    del_curterm(set_curterm(nullptr));
  }
  return 0;
}
]]
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${NINEROOMS_TERM_H}"
    LINK_LIBRARIES ${NINEROOMS_TERMINFO_LIBRARY}
    COPY_FILE ${work}/probe
    OUTPUT_VARIABLE probe_log)
  try_compile(reference_built
    SOURCE_FROM_CONTENT reference.cpp "int main() { return 0; }\n"
    COPY_FILE ${work}/reference
    OUTPUT_VARIABLE reference_log)
  if(NOT probe_built OR NOT reference_built)
    message(WARNING "A program linked with ${NINEROOMS_TERMINFO_LIBRARY} could not be built: "
      "the package will not depend on the terminfo library.\n${probe_log}\n${reference_log}")
    return()
  endif()
  execute_process(
    COMMAND ${NINEROOMS_DPKG_SHLIBDEPS} -O -dPre-Depends -ereference -dDepends -eprobe
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE shlibdeps
    ERROR_VARIABLE shlibdeps_errors
    RESULT_VARIABLE shlibdeps_result)
  if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps MATCHES "(^|\n)shlibs:Depends=([^\n]+)")
    message(WARNING "dpkg-shlibdeps found no dependency for ${NINEROOMS_TERMINFO_LIBRARY} "
      "(status ${shlibdeps_result}): the package will not depend on it.\n${shlibdeps}${shlibdeps_errors}")
    return()
  endif()
  set(depends "${CMAKE_MATCH_2}")
  set(NINEROOMS_TERMINFO_DEPENDS "${depends}" CACHE INTERNAL "The package's entry for the terminfo library")
  set(NINEROOMS_TERMINFO_DEPENDS_OF "${NINEROOMS_TERMINFO_LIBRARY}" CACHE INTERNAL "The library it is for")
  set(${variable} "${depends}" PARENT_SCOPE)
endfunction()
