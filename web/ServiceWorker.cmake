# Writes the service worker from its template (cmake -P): the site's files
# with the SHA-256 of each, and a version made from them, so that every
# build that changes a file gets a cache of its own. index.html is listed as
# "./", the address the page is opened at.
#   -DSITE=dir -DFILES=a|b|c -DTEMPLATE=sw.js.in -DOUTPUT=dir/sw.js
string(REPLACE "|" ";" files "${FILES}")
set(hashes "")
set(listed "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  set(address "${file}")
  if(file STREQUAL "index.html")
    set(address "./")
  endif()
  if(listed)
    string(APPEND listed ", ")
  endif()
  string(APPEND listed "[\"${address}\", \"${hash}\"]")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
set(SITE_FILES "${listed}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
