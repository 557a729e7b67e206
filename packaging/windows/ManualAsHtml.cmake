# One manual page as a web page, for the Windows zip: Windows has no man,
# and a double-click opens an .html file in any browser. mandoc renders the
# page as it is; the Chinese one gets the header that man shows for it.
#   cmake -DMANDOC=... -DPAGE=doc/zh_TW/ninerooms.6 -DOUTPUT=規則.html -DLANGUAGE=zh-Hant [-DVOLUME=遊戲手冊] -P ManualAsHtml.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${MANDOC} -T html -K utf-8 ${PAGE}
  OUTPUT_VARIABLE html ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR html STREQUAL "")
  message(FATAL_ERROR "mandoc could not render ${PAGE} (status ${result}):\n${errors}")
endif()
# The reader's browser picks its fonts by the page's language.
string(REPLACE "<html>" "<html lang=\"${LANGUAGE}\">" html "${html}")
if(DEFINED VOLUME)
  # mandoc names the volume in English whatever the page says.
  set(english "<td class=\"head-vol\">Games Manual</td>")
  string(FIND "${html}" "${english}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "mandoc's page of ${PAGE} has no header ${english} to put in Chinese")
  endif()
  string(REPLACE "${english}" "<td class=\"head-vol\">${VOLUME}</td>" html "${html}")
endif()
file(WRITE ${OUTPUT} "${html}")
