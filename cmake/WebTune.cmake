# Writes tune.json, the site's manifest of its tune, which the page and its
# service worker read: the file in SITE that the page plays (TUNE), its
# length, which the page's progress counts on before it comes, and its rate
# where that is known; with WAVE, TUNE is the MP3 made from that WAVE, which
# a browser that cannot decode the MP3 plays instead. Without TUNE the site
# has no tune, and the page plays the program's built-in chime.
#   cmake -DSITE=site [-DTUNE=s.mp3 -DRATE=22050 -DWAVE=s.wav | -DTUNE=s.wav] -P WebTune.cmake
if(NOT TUNE)
    file(WRITE ${SITE}/tune.json "{\"tune\": null}\n")
    return()
endif()
file(SIZE ${SITE}/${TUNE} bytes)
set(fields "\"tune\": \"${TUNE}\", \"bytes\": ${bytes}")
if(RATE)
    string(APPEND fields ", \"rate\": ${RATE}")
endif()
if(WAVE)
    string(APPEND fields ", \"wave\": \"${WAVE}\"")
endif()
file(WRITE ${SITE}/tune.json "{${fields}}\n")
