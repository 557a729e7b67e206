# Configures SOURCE_DIR in a fresh BINARY_DIR as if GoogleTest were not
# installed, and builds everything there: the game must build, the configure
# must say why there are no tests, and no test may be registered.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#         [-DWERROR=ON] -P BuildWithoutGoogleTest.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DNINEROOMS_WERROR=${WERROR}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed")
endif()
if(NOT err MATCHES "GoogleTest was not found \\(Debian package libgtest-dev\\): the game builds, the tests are not built\\.")
  message(FATAL_ERROR "the configure did not say that the tests are left out for want of GoogleTest")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j2 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building without GoogleTest failed")
endif()
if(NOT EXISTS ${BINARY_DIR}/ninerooms)
  message(FATAL_ERROR "the build made no ${BINARY_DIR}/ninerooms")
endif()

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} --show-only=json-v1
  OUTPUT_VARIABLE tests RESULT_VARIABLE result)
string(JSON count LENGTH "${tests}" tests)
if(NOT result EQUAL 0 OR NOT count EQUAL 0)
  message(FATAL_ERROR "${count} tests were registered without GoogleTest")
endif()
file(REMOVE_RECURSE ${BINARY_DIR})
