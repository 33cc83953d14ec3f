# The Windows release archive, `cpack -G ZIP` in a Windows build folder:
# landscape-<version>-win32.zip or -win64.zip, one folder that runs wherever
# it is unpacked. The tune comes from a native build, since a cross build
# cannot run its own composer; the presets take the one `./build.sh` makes.
set(LANDSCAPE_TUNE "" CACHE FILEPATH "The composed tune (s.wav) to ship beside the program")
if(NOT LANDSCAPE_TUNE)
    message(STATUS "No LANDSCAPE_TUNE given: no release archive")
    return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LANDSCAPE_WINDOWS_BITS 64)
else()
    set(LANDSCAPE_WINDOWS_BITS 32)
endif()

# Where the release lives and whom to tell of a fault (cmake/Publisher.cmake).
set(LANDSCAPE_ZIP_BASE landscape-${PROJECT_VERSION}-win${LANDSCAPE_WINDOWS_BITS})
set(LANDSCAPE_ZIP_NAME ${LANDSCAPE_ZIP_BASE}.zip)
if(LANDSCAPE_RELEASE_URL)
    string(CONCAT LANDSCAPE_WINDOWS_HOME
           "This release's home is ${LANDSCAPE_RELEASE_URL}\n"
           "Its install page, ${LANDSCAPE_RELEASE_URL}install.html, shows the key's\n"
           "fingerprint; ${LANDSCAPE_RELEASE_URL}windows/ holds the zips, SHA256SUMS\n"
           "and SHA256SUMS.asc; the key is ${LANDSCAPE_RELEASE_URL}landscape.asc")
else()
    string(CONCAT LANDSCAPE_WINDOWS_HOME
           "The install page of the release this zip came from shows the key's\n"
           "fingerprint; its windows/ folder holds SHA256SUMS and SHA256SUMS.asc.")
endif()
if(LANDSCAPE_MAINTAINER)
    string(APPEND LANDSCAPE_WINDOWS_HOME "\nReport faults to its publisher, ${LANDSCAPE_MAINTAINER}.")
endif()
# configure_file's line endings are the template's own lines': what goes in
# brings its own.
string(REPLACE "\n" "\r\n" LANDSCAPE_WINDOWS_HOME "${LANDSCAPE_WINDOWS_HOME}")

# The texts with Windows line endings, for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(CONFIGURE OUTPUT LICENSE.txt CONTENT "${licence}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

install(TARGETS landscape RUNTIME DESTINATION .)
install(FILES ${LANDSCAPE_TUNE} DESTINATION . RENAME s.wav)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME landscape)
set(CPACK_PACKAGE_VENDOR "The landscape developers")
set(CPACK_PACKAGE_FILE_NAME ${LANDSCAPE_ZIP_BASE})
set(CPACK_STRIP_FILES ON)
# Signed after stripping (which would break the signature), before zipping.
set(CPACK_LANDSCAPE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WindowsSign.cmake)
include(CPack)
