# Writes the page's service worker from web/sw.js: the site's files, which
# it keeps, and the site's version, a digest of those files, so that each
# new site is a new worker with a cache of its own.
#   cmake -DSITE=site -DTEMPLATE=web/sw.js -DFILES=index.html,page.js,... -DOUTPUT=site/sw.js -P WebOffline.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(digests "")
set(names "")
foreach(file IN LISTS FILES)
    file(SHA256 ${SITE}/${file} digest)
    string(APPEND digests "${file} ${digest}\n")
    list(APPEND names "'${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 LANDSCAPE_SITE_VERSION)
list(JOIN names ", " LANDSCAPE_SITE_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
