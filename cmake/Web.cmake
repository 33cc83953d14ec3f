# Web browsers: the program compiled to WebAssembly by Emscripten, in a page
# whose terminal (xterm.js) is its console and whose Web Audio plays its
# sound. The build gives one static folder, LANDSCAPE_WEB_SITE, that any web
# host serves as it is: the page, its scripts and style, the program's .js
# and .wasm, the tune (s.wav, s.mp3, and tune.json that names the one the
# page plays), and xterm.js with its fit add-on and their licences. Nothing
# is fetched from another site when the page runs.
#
# The show runs on the page's own thread: the 100 ms wait, timed by the page
# (landscape_wait, in console_web.js), is a return to the browser that
# Asyncify makes of it, so the page needs no worker, no threads and no
# special headers from its host.

set(LANDSCAPE_WEB_SITE ${PROJECT_BINARY_DIR}/site CACHE PATH "Where the web page and its files go")
set(LANDSCAPE_TUNE "" CACHE FILEPATH "The composed tune (s.wav) to serve beside the page")

target_sources(landscape_show PRIVATE src/console_web.cpp)

add_library(landscape_sound STATIC src/sound/sound_web.cpp src/sound/default_sound.cpp)
target_include_directories(landscape_sound PUBLIC src/sound)
target_compile_options(landscape_sound PRIVATE -Wall -Wextra)

# A factory (createLandscape) rather than globals, so that the page's own
# names cannot clash with the runtime's; main runs when the page calls it,
# after the click. EXIT_RUNTIME makes the end of the show reach the page. No
# eval in the runtime: the page's Content-Security-Policy forbids it.
target_link_options(landscape PRIVATE
    -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createLandscape
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sEXPORTED_RUNTIME_METHODS=callMain
    -sASYNCIFY -sASYNCIFY_IMPORTS=landscape_wait -sDYNAMIC_EXECUTION=0)
target_link_options(landscape PRIVATE --js-library ${PROJECT_SOURCE_DIR}/src/console_web.js)
set_property(TARGET landscape APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/console_web.js)
set_target_properties(landscape PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LANDSCAPE_WEB_SITE})

# xterm.js and its fit add-on, at the versions pinned by web/package-lock.json,
# installed by npm ci in the build folder: the sources keep no copy.
find_program(LANDSCAPE_NPM npm)
if(NOT LANDSCAPE_NPM)
    message(FATAL_ERROR "The web page needs npm, to install xterm.js (./build.sh web provides one)")
endif()
set(npm_folder ${PROJECT_BINARY_DIR}/npm)
set(xterm ${npm_folder}/node_modules/@xterm/xterm)
set(fit ${npm_folder}/node_modules/@xterm/addon-fit)
add_custom_command(
    OUTPUT ${xterm}/lib/xterm.js ${xterm}/css/xterm.css ${xterm}/LICENSE ${fit}/lib/addon-fit.js
           ${fit}/LICENSE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json
            ${PROJECT_SOURCE_DIR}/web/package-lock.json ${npm_folder}
    COMMAND ${LANDSCAPE_NPM} ci --prefix ${npm_folder} --no-audit --no-fund --no-update-notifier
            --loglevel=error
    DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
    COMMENT "Installing xterm.js (npm ci)")

# The development server's libraries (tools/serve.js: send, compression), at
# the versions pinned by tools/package-lock.json, in build/server where the
# server looks for them: `./build.sh web` and the web tests serve the page
# with it.
set(LANDSCAPE_SERVER_MODULES ${PROJECT_BINARY_DIR}/server CACHE PATH
    "Where npm ci installs the development server's libraries")
add_custom_command(
    OUTPUT ${LANDSCAPE_SERVER_MODULES}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LANDSCAPE_SERVER_MODULES}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tools/package.json
            ${PROJECT_SOURCE_DIR}/tools/package-lock.json ${LANDSCAPE_SERVER_MODULES}
    COMMAND ${LANDSCAPE_NPM} ci --prefix ${LANDSCAPE_SERVER_MODULES} --no-audit --no-fund
            --no-update-notifier --loglevel=error
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/package.json ${PROJECT_SOURCE_DIR}/tools/package-lock.json
    COMMENT "Installing the development server's libraries (npm ci)")
add_custom_target(server_modules ALL DEPENDS ${LANDSCAPE_SERVER_MODULES}/node_modules/.package-lock.json)

# The page and what it loads, copied as they are.
set(site_files)
macro(copy_to_site source destination)
    add_custom_command(OUTPUT ${LANDSCAPE_WEB_SITE}/${destination}
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${LANDSCAPE_WEB_SITE}/${destination}
                       DEPENDS ${source})
    list(APPEND site_files ${LANDSCAPE_WEB_SITE}/${destination})
endmacro()
foreach(file load.js page.css manifest.webmanifest)
    copy_to_site(${PROJECT_SOURCE_DIR}/web/${file} ${file})
endforeach()
# The page's footer names the release's home and maintainer, where the build
# knows them (cmake/Publisher.cmake), as HTML.
set(LANDSCAPE_WEB_HOME "")
foreach(name LANDSCAPE_RELEASE_URL LANDSCAPE_MAINTAINER)
    string(REPLACE "&" "&amp;" html_${name} "${${name}}")
    string(REPLACE "<" "&lt;" html_${name} "${html_${name}}")
    string(REPLACE ">" "&gt;" html_${name} "${html_${name}}")
    string(REPLACE "\"" "&quot;" html_${name} "${html_${name}}")
endforeach()
if(LANDSCAPE_RELEASE_URL)
    string(APPEND LANDSCAPE_WEB_HOME "Its home: <a href=\"${html_LANDSCAPE_RELEASE_URL}\" style=\"color: #9e9\">"
           "${html_LANDSCAPE_RELEASE_URL}</a>")
endif()
if(LANDSCAPE_MAINTAINER MATCHES "^(.+) <(.+)>$")
    if(LANDSCAPE_WEB_HOME)
        string(APPEND LANDSCAPE_WEB_HOME "; faults")
    else()
        set(LANDSCAPE_WEB_HOME "Faults")
    endif()
    string(APPEND LANDSCAPE_WEB_HOME " to its publisher, ${html_LANDSCAPE_MAINTAINER}")
endif()
if(LANDSCAPE_WEB_HOME)
    set(LANDSCAPE_WEB_HOME "<p id=\"home\">${LANDSCAPE_WEB_HOME}</p>")
endif()
configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${LANDSCAPE_WEB_SITE}/index.html @ONLY)
list(APPEND site_files ${LANDSCAPE_WEB_SITE}/index.html)
# The page's own script: its parts, then page.js that wires them together,
# joined into one file, one request for a first visit on a fast line.
set(page_parts state.js tune.js pacer.js screen.js page.js)
list(TRANSFORM page_parts PREPEND ${PROJECT_SOURCE_DIR}/web/)
add_custom_command(OUTPUT ${LANDSCAPE_WEB_SITE}/page.js
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${LANDSCAPE_WEB_SITE}
                   COMMAND ${CMAKE_COMMAND} -E cat ${page_parts} > ${LANDSCAPE_WEB_SITE}/page.js
                   DEPENDS ${page_parts}
                   COMMENT "Joining the page's script")
list(APPEND site_files ${LANDSCAPE_WEB_SITE}/page.js)
copy_to_site(${xterm}/lib/xterm.js xterm/xterm.js)
copy_to_site(${xterm}/css/xterm.css xterm/xterm.css)
copy_to_site(${xterm}/LICENSE xterm/LICENSE)
copy_to_site(${fit}/lib/addon-fit.js xterm/addon-fit.js)
copy_to_site(${fit}/LICENSE xterm/LICENSE-addon-fit)
# The tune comes from a native build, since a cross build cannot run its own
# composer; the preset takes the one `./build.sh` makes. Without it the page
# plays the built-in chime.
#
# Beside the WAVE (4 MB), the same tune as MP3, a twentieth of it, which
# every browser's Web Audio decodes: a phone on a slow line has it in a
# second. Mono at 32 kbit/s and 22.05 kHz: the tune's notes lie far below
# 11 kHz, and only the top of its ticks' noise is lost. tune.json, the
# site's manifest of its tune (cmake/WebTune.cmake), names the file the
# page plays: the MP3 in the WAVE's place, the WAVE where there is no lame,
# or none.
find_program(LANDSCAPE_LAME lame)
set(tune_manifest -DSITE=${LANDSCAPE_WEB_SITE})
set(tune_files)
if(LANDSCAPE_TUNE)
    copy_to_site(${LANDSCAPE_TUNE} s.wav)
    list(APPEND tune_files ${LANDSCAPE_WEB_SITE}/s.wav)
    if(LANDSCAPE_LAME)
        set(mp3 ${LANDSCAPE_WEB_SITE}/s.mp3)
        add_custom_command(OUTPUT ${mp3}
                           COMMAND ${LANDSCAPE_LAME} --quiet -m m -b 32 --resample 22.05 ${LANDSCAPE_TUNE} ${mp3}
                           DEPENDS ${LANDSCAPE_TUNE}
                           COMMENT "Compressing the tune (lame)")
        list(APPEND site_files ${mp3})
        list(APPEND tune_files ${mp3})
        list(APPEND tune_manifest -DTUNE=s.mp3 -DRATE=22050 -DWAVE=s.wav)
    else()
        message(WARNING "No lame (Debian's lame): the page loads the tune as a 4 MB WAVE")
        list(APPEND tune_manifest -DTUNE=s.wav)
    endif()
else()
    message(STATUS "No LANDSCAPE_TUNE given: the page plays the built-in chime")
endif()
add_custom_command(OUTPUT ${LANDSCAPE_WEB_SITE}/tune.json
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${LANDSCAPE_WEB_SITE}
                   COMMAND ${CMAKE_COMMAND} ${tune_manifest} -P ${PROJECT_SOURCE_DIR}/cmake/WebTune.cmake
                   DEPENDS ${tune_files} ${PROJECT_SOURCE_DIR}/cmake/WebTune.cmake
                   COMMENT "Writing the site's manifest of its tune")
list(APPEND site_files ${LANDSCAPE_WEB_SITE}/tune.json)

# The manifest's icons, the page's own drawing, drawn by tools/web_icons.js.
find_program(LANDSCAPE_NODE NAMES node nodejs)
if(NOT LANDSCAPE_NODE)
    message(FATAL_ERROR "The web page needs Node.js, to draw its icons (Debian's nodejs)")
endif()
set(icons ${LANDSCAPE_WEB_SITE}/icon-192.png ${LANDSCAPE_WEB_SITE}/icon-512.png)
add_custom_command(OUTPUT ${icons}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${LANDSCAPE_WEB_SITE}
                   COMMAND ${LANDSCAPE_NODE} ${PROJECT_SOURCE_DIR}/tools/web_icons.js ${LANDSCAPE_WEB_SITE} 192 512
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/web_icons.js
                   COMMENT "Drawing the page's icons")
list(APPEND site_files ${icons})

# The service worker that keeps the whole site for offline visits: every
# file above but the WAVE, and the program; its version is their digest.
set(offline_files)
foreach(file IN LISTS site_files)
    file(RELATIVE_PATH name ${LANDSCAPE_WEB_SITE} ${file})
    if(NOT name STREQUAL "s.wav")
        list(APPEND offline_files ${name})
    endif()
endforeach()
list(APPEND offline_files landscape.js landscape.wasm)
list(JOIN offline_files "," offline_names) # a list would be split into arguments
add_custom_command(OUTPUT ${LANDSCAPE_WEB_SITE}/sw.js
                   COMMAND ${CMAKE_COMMAND} -DSITE=${LANDSCAPE_WEB_SITE} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js
                           -DFILES=${offline_names} -DOUTPUT=${LANDSCAPE_WEB_SITE}/sw.js
                           -P ${PROJECT_SOURCE_DIR}/cmake/WebOffline.cmake
                   DEPENDS ${site_files} landscape ${PROJECT_SOURCE_DIR}/web/sw.js
                           ${PROJECT_SOURCE_DIR}/cmake/WebOffline.cmake
                   COMMENT "Writing the page's service worker")
list(APPEND site_files ${LANDSCAPE_WEB_SITE}/sw.js)

# What the page waits for, compressed ahead beside itself (FILE.br, brotli
# at its highest quality: xterm.js 56 kB rather than the 68 kB a server
# compressing on each request sends), for a host that serves those as
# they are (tools/serve.js does). index.html is left out: the tests write
# their own beside the site's files. Not among the worker's files: it
# keeps what the browser got for each file.
set(ahead xterm/xterm.js xterm/xterm.css xterm/addon-fit.js landscape.js landscape.wasm load.js page.js page.css)
set(ahead_files)
set(ahead_outputs)
foreach(name IN LISTS ahead)
    list(APPEND ahead_files ${LANDSCAPE_WEB_SITE}/${name})
    list(APPEND ahead_outputs ${LANDSCAPE_WEB_SITE}/${name}.br)
endforeach()
add_custom_command(OUTPUT ${ahead_outputs}
                   COMMAND ${LANDSCAPE_NODE} ${PROJECT_SOURCE_DIR}/tools/web_brotli.js ${ahead_files}
                   DEPENDS ${site_files} landscape ${PROJECT_SOURCE_DIR}/tools/web_brotli.js
                   COMMENT "Compressing the page's files ahead (brotli)")
add_custom_target(site ALL DEPENDS ${site_files} ${ahead_outputs})
