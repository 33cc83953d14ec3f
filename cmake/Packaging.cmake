# Installing, and the Debian package (cpack -G DEB), for every Linux
# architecture: amd64 natively, arm64 and armhf cross-built.
#
# The package follows Debian's conventions for terminal toys: the program in
# /usr/games, its page in section 6, the package in section "games". A plain
# `cmake --install --prefix DIR` puts the program in DIR/bin, where a PATH
# finds it; either way the tune is at ../share/landscape/s.wav from the
# program's folder, where it looks.
#
# The package is reproducible: the same commit gives the same bytes whatever
# the folder, time, umask, time zone or locale of the build. Build paths are
# mapped out of the binaries (CMakeLists.txt), time stamps are the last
# commit's (SOURCE_DATE_EPOCH), compressed files carry no name or time, and
# every installed file and folder gets fixed permissions.

# Debian wants its manual pages and changelogs compressed, reproducibly.
foreach(document landscape.6 changelog)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${document}.gz
                       COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/${document} > ${document}.gz
                       DEPENDS ${PROJECT_SOURCE_DIR}/docs/${document})
endforeach()
add_custom_target(documents ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/landscape.6.gz
                                        ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

# No compiler identification in the program, as Debian's dh_strip leaves it.
add_custom_command(TARGET landscape POST_BUILD
                   COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:landscape>)

# The program goes to bin/ (component "program") or, for the package, to
# games/ (component "games", installed only when asked for by name).
install(TARGETS landscape RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS landscape RUNTIME DESTINATION games COMPONENT games EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/s.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/landscape)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/landscape.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES docs/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's architecture is the target's, not the build machine's
# (dpkg-architecture comes with the cross compilers, dpkg with any Debian).
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE LANDSCAPE_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE LANDSCAPE_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

set(LANDSCAPE_MAINTAINER "The landscape developers <landscape@users.noreply.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME landscape)
set(CPACK_PACKAGE_VENDOR "The landscape developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five-minute ASCII landscape show with a tune")
set(CPACK_PACKAGE_DESCRIPTION "landscape draws an ASCII landscape strip on the terminal, one
piece every 100 ms for five minutes, now and then shouting a Spanish banner,
while a cheerful tune of its own plays in the background. Every run writes
the same bytes in the same rhythm.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LANDSCAPE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LANDSCAPE_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A Debian package is built for one release, against that release's
# libraries: its version names the release (1.0.0+deb12, 1.0.0+deb13), so that
# the two never pass for each other and a Debian 13 build sorts above a
# Debian 12 one, as an upgraded system needs. Read from the build machine's
# /etc/os-release; a release without a number (testing, unstable) gets none.
file(STRINGS /etc/os-release LANDSCAPE_OS_RELEASE REGEX "^(ID|VERSION_ID)=")
set(os_id "")
set(os_version "")
foreach(line IN LISTS LANDSCAPE_OS_RELEASE)
    if(line MATCHES "^ID=\"?([a-z0-9._-]+)\"?$")
        set(os_id ${CMAKE_MATCH_1})
    elseif(line MATCHES "^VERSION_ID=\"?([0-9.]+)\"?$")
        set(os_version ${CMAKE_MATCH_1})
    endif()
endforeach()
if(os_version AND os_id MATCHES "^(debian|raspbian)$")
    set(release_suffix "+deb${os_version}")
elseif(os_version AND os_id)
    set(release_suffix "+${os_id}${os_version}")
else()
    set(release_suffix "")
endif()
set(LANDSCAPE_DEB_VERSION "${PROJECT_VERSION}${release_suffix}"
    CACHE STRING "The Debian package's version, naming the release it is built for")
set(CPACK_DEBIAN_PACKAGE_VERSION ${LANDSCAPE_DEB_VERSION})
set(LANDSCAPE_DEB_FILE landscape_${LANDSCAPE_DEB_VERSION}_${LANDSCAPE_DEB_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_FILE_NAME ${LANDSCAPE_DEB_FILE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Permissions as Debian has them, whatever the umask of the build. The
# install creates folders through the umask: they are set before packing.
file(WRITE ${PROJECT_BINARY_DIR}/CPackFolderPermissions.cmake [[
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}")
        file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
]])
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CPackFolderPermissions.cmake)
# cpack also writes the three parts of the .deb through the umask and copies
# their modes into its ar headers: each header's mode (8 characters at byte
# 40 of its 60) is set to 100644 afterwards, as dpkg-deb writes it.
file(WRITE ${PROJECT_BINARY_DIR}/CPackPartModes.cmake [[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE "${package}" end)
    set(header 8) # after "!<arch>\n"
    while(header LESS end)
        math(EXPR size_at "${header} + 48")
        file(READ "${package}" size OFFSET ${size_at} LIMIT 10)
        string(STRIP "${size}" size)
        math(EXPR mode_at "${header} + 40")
        execute_process(COMMAND sh -c [=[printf '100644  ' | dd of="$1" bs=1 seek="$2" conv=notrunc status=none]=]
                                sh "${package}" ${mode_at} COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
    endwhile()
endforeach()
]])
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CPackPartModes.cmake)
# The data and documents (component "Unspecified") and /usr/games/landscape.
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} landscape Unspecified /
                                 ${PROJECT_BINARY_DIR} landscape games /)
# A .deb without its Depends field would install anywhere and then fail to
# start where libsndfile is missing: cpack stops instead when dpkg-shlibdeps
# or file, which it needs to compute them, is not installed.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
    foreach(tool_and_package IN ITEMS "dpkg-shlibdeps:dpkg-dev" "file:file")
        string(REPLACE ":" ";" tool_and_package "${tool_and_package}")
        list(GET tool_and_package 0 tool)
        list(GET tool_and_package 1 package)
        find_program(tool_path_${tool} ${tool})
        if(NOT tool_path_${tool})
            message(FATAL_ERROR "The Debian package's dependencies need ${tool}: "
                                "install Debian's package ${package} (apt-get install ${package})")
        endif()
    endforeach()
endif()
# Time stamps from the last commit, read when cpack runs, unless the caller
# gives SOURCE_DATE_EPOCH (or the sources are no git clone).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(epoch MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
