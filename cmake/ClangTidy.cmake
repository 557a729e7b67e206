# clang-tidy on the sources that this build does not compile, so that the
# dev build checks every source of the project that its host and mingw-w64
# can compile (the targets it builds get clang-tidy through
# CMAKE_CXX_CLANG_TIDY, set in the top CMakeLists.txt).
#   - the benchmarks and the fuzz target: compiled here into an object
#     library that nothing links, warnings and clang-tidy as for the rest;
#   - the Windows binding and the Windows tests: clang-tidy alone, for
#     mingw-w64's target with its headers.
# Included when NINEROOMS_CLANG_TIDY is set, after every other target.

if(NINEROOMS_TESTS AND NOT CMAKE_CROSSCOMPILING)
  set(tidy_sources)
  if(NOT NINEROOMS_FUZZ)
    list(APPEND tidy_sources tests/fuzz/FuzzGame.cpp)
  endif()
  find_package(benchmark QUIET)
  if(NOT NINEROOMS_BENCHMARKS AND benchmark_FOUND)
    list(APPEND tidy_sources bench/SessionBenchmark.cpp bench/FloorProgram.cpp bench/HelloWorld.cpp bench/RunProbe.cpp)
  elseif(NOT NINEROOMS_BENCHMARKS)
    message(NOTICE "Google Benchmark was not found (Debian package libbenchmark-dev): clang-tidy leaves bench/ out.")
  endif()
  if(tidy_sources)
    add_library(ninerooms_tidy_only OBJECT ${tidy_sources})
    target_link_libraries(ninerooms_tidy_only PRIVATE ninerooms_test_support)
    if(benchmark_FOUND)
      target_link_libraries(ninerooms_tidy_only PRIVATE benchmark::benchmark)
    endif()
  endif()
endif()

# The Windows sources, checked against mingw-w64's headers: its C library
# is clang's own search for the target, its C++ library is the one of
# mingw-w64's g++ (the compiler of cmake/mingw-w64-x86_64.cmake), asked for
# its directories here.
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_program(NINEROOMS_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  set(mingw_cxx_includes)
  if(NINEROOMS_MINGW_CXX)
    execute_process(COMMAND ${NINEROOMS_MINGW_CXX} -E -x c++ -v -
      INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE status)
    if(status EQUAL 0)
      string(REGEX MATCHALL "\n [^\n]*/include/c\\+\\+[^\n]*" lines "${search}")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" directory)
        list(APPEND mingw_cxx_includes -isystem ${directory})
      endforeach()
    endif()
  endif()
  if(mingw_cxx_includes)
    set(windows_sources src/console/ConsoleWindows.cpp tests/support/DecodeWindows.cpp)
    if(NINEROOMS_TESTS)
      list(APPEND windows_sources tests/windows/ChildProcess.cpp tests/windows/MarkingInterpreter.cpp
        tests/windows/WindowsProcessTest.cpp)
    endif()
    # GoogleTest's headers from its sources (Debian package googletest), as
    # the Windows build compiles it; the host's /usr/include is not mingw's.
    set(gtest_include /usr/src/googletest/googletest/include)
    if(NINEROOMS_TESTS AND NOT EXISTS ${gtest_include}/gtest/gtest.h)
      message(NOTICE "GoogleTest's sources are not in /usr/src/googletest (Debian package googletest): "
        "clang-tidy leaves the Windows tests out.")
      list(FILTER windows_sources EXCLUDE REGEX "^tests/windows/")
    endif()
    # Any header of the project may change what a source gives.
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/tests/*.h)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/tidy-windows)
    set(stamps)
    foreach(source IN LISTS windows_sources)
      string(MAKE_C_IDENTIFIER ${source} name)
      set(stamp ${PROJECT_BINARY_DIR}/tidy-windows/${name}.checked)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${NINEROOMS_CLANG_TIDY} --extra-arg=--target=x86_64-w64-mingw32
          ${PROJECT_SOURCE_DIR}/${source}
          -- -std=c++20 -nostdinc++ ${mingw_cxx_includes}
          -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
          -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests -I${PROJECT_BINARY_DIR}/generated
          -isystem ${gtest_include}
          "-DNINEROOMS_EXECUTABLE=\"ninerooms.exe\"" "-DNINEROOMS_MARKING_INTERPRETER=\"marking.exe\""
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${source} ${headers} ${PROJECT_SOURCE_DIR}/.clang-tidy
        COMMENT "clang-tidy for mingw-w64: ${source}"
        VERBATIM)
      list(APPEND stamps ${stamp})
    endforeach()
    add_custom_target(ninerooms_tidy_windows ALL DEPENDS ${stamps})
  else()
    message(NOTICE "mingw-w64's g++ was not found (Debian package g++-mingw-w64-x86-64): "
      "clang-tidy leaves the Windows binding out.")
  endif()
endif()
