# Run with cmake -P: writes OUTPUT, a C++ source that lists every string
# literal with text beyond ASCII in the files of SOURCES ('|' between them).
# Comments and character literals are passed over, as the compiler would.
string(REPLACE "|" ";" sources "${SOURCES}")
# Characters that CMake's lists would take for their own, set aside while
# the literals are lists, and put back when they are written.
string(ASCII 1 semicolon_mark)
string(ASCII 2 open_mark)
string(ASCII 3 close_mark)

set(texts "")
foreach(source IN LISTS sources)
  file(READ "${source}" code)
  string(REPLACE ";" "${semicolon_mark}" code "${code}")
  string(REPLACE "[" "${open_mark}" code "${code}")
  string(REPLACE "]" "${close_mark}" code "${code}")
  # Tokens in the order they start: a line comment, a block comment, a
  # character literal or a string literal.
  string(REGEX MATCHALL "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/|'([^'\\\\]|\\\\.)*'|\"([^\"\\\\]|\\\\.)*\"" tokens "${code}")
  foreach(token IN LISTS tokens)
    if(token MATCHES "^\"(.*)\"$")
      set(text "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "[\t -~${semicolon_mark}${open_mark}${close_mark}]" "" beyond_ascii "${text}")
      if(NOT beyond_ascii STREQUAL "")
        list(APPEND texts "${text}")
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES texts)
list(SORT texts)

set(body "")
foreach(text IN LISTS texts)
  string(APPEND body "    \"${text}\",\n")
endforeach()
string(REPLACE "${semicolon_mark}" ";" body "${body}")
string(REPLACE "${open_mark}" "[" body "${body}")
string(REPLACE "${close_mark}" "]" body "${body}")

set(generated "// Made when the game is built, from the string literals of its sources
// (cmake/GameTextsFromSources.cmake): every text beyond ASCII it can write.
#include \"console/TextCodeset.h\"

namespace {

constexpr std::string_view Texts[] = {
${body}};

}  // namespace

std::span<const std::string_view> GameTexts() { return Texts; }
")
# Unchanged texts leave the file alone, so nothing is rebuilt for them.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL generated)
  file(WRITE "${OUTPUT}" "${generated}")
endif()
