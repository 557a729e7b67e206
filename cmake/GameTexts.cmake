# The list of the game's texts (GameTexts() in src/console/TextCodeset.h),
# made from the sources of `target` and built into it.
#   ninerooms_add_game_texts(TARGET [APART source...])
# The texts of the sources APART convert themselves when they are written.
function(ninerooms_add_game_texts target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "APART")
  get_target_property(sources ${target} SOURCES)
  set(scanned "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND NOT source IN_LIST arg_APART)
      list(APPEND scanned "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
  endforeach()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/GameTexts.cpp")
  string(REPLACE ";" "|" joined "${scanned}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DSOURCES=${joined}" "-DOUTPUT=${output}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GameTextsFromSources.cmake"
    DEPENDS ${scanned} "${PROJECT_SOURCE_DIR}/cmake/GameTextsFromSources.cmake"
    COMMENT "Gathering the game's texts"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
