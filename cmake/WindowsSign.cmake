# Run by CPack once it has staged the archive's files, before it zips
# them: with the publisher's code-signing certificate, the program is signed
# there (tools/authenticode.sh); the build's own program stays as built.
if("$ENV{LANDSCAPE_AUTHENTICODE_CERT}$ENV{LANDSCAPE_AUTHENTICODE_KEY}" STREQUAL "")
    message(STATUS "No LANDSCAPE_AUTHENTICODE_CERT and LANDSCAPE_AUTHENTICODE_KEY: the program is not signed")
    return()
endif()
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
execute_process(COMMAND ${CPACK_LANDSCAPE_SOURCE_DIR}/tools/authenticode.sh ${programs} COMMAND_ERROR_IS_FATAL ANY)
