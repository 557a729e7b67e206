# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NINEROOMS_MINGW_PREFIX x86_64-w64-mingw32)
# The posix threads flavour: GoogleTest needs std::mutex, which the win32
# flavour of gcc 12 lacks. Both compilers must be set, or configuring
# GoogleTest fails.
set(CMAKE_C_COMPILER ${NINEROOMS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NINEROOMS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NINEROOMS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NINEROOMS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: the C and C++ runtimes and winpthread are
# linked in, so nothing but the system's own DLLs is needed. No link time
# in the header: the same sources give the same program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
