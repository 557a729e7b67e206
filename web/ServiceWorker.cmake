# Writes the service worker from its template (cmake -P): the site's files,
# and a version made from their contents, so that every build that changes
# a file gets a cache of its own.
#   -DSITE=dir -DFILES=a|b|c -DTEMPLATE=sw.js.in -DOUTPUT=dir/sw.js
string(REPLACE "|" ";" files "${FILES}")
set(hashes "")
set(quoted "\"./\"")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  string(APPEND quoted ", \"${file}\"")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
set(SITE_FILES "${quoted}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
