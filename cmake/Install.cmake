# Installing on Linux. A plain `cmake --install --prefix DIR` puts the
# program in DIR/bin, where a PATH finds it; the Debian package (debian/)
# puts it in /usr/games, as Debian's terminal toys are
# (-DLANDSCAPE_INSTALL_BINDIR=games). Either way the tune is at
# ../share/landscape/s.wav from the program's folder, where it looks.
set(LANDSCAPE_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the program is installed, relative to the prefix")
install(TARGETS landscape RUNTIME DESTINATION ${LANDSCAPE_INSTALL_BINDIR})
if(LANDSCAPE_BUILD_TUNE)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/s.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/landscape)
endif()
# The manual page names the release's home and its maintainer, where the
# build knows them (cmake/Publisher.cmake).
if(LANDSCAPE_RELEASE_URL)
    set(LANDSCAPE_MAN_HOME ".PP\nThe release's home, with its install page and how to check a download:\n.UR ${LANDSCAPE_RELEASE_URL}\n.UE")
else()
    set(LANDSCAPE_MAN_HOME ".\\\" built without the release's address (LANDSCAPE_RELEASE_URL)")
endif()
if(LANDSCAPE_MAINTAINER MATCHES "^(.+) <(.+)>$")
    set(LANDSCAPE_MAN_CONTACT "Report faults to the publisher of this release,\n${CMAKE_MATCH_1}\n.MT ${CMAKE_MATCH_2}\n.ME .")
else()
    set(LANDSCAPE_MAN_CONTACT "Report faults to whoever published this build.")
endif()
configure_file(docs/landscape.6 landscape.6 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/landscape.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The server: a system program (section 8), in sbin.
if(TARGET landscape-server)
    install(TARGETS landscape-server RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
    install(FILES docs/landscape-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()

# The desktop's app menu: an entry that starts the installed program in a
# terminal, and the page's own icon in the hicolor theme, as SVG and PNG,
# drawn at build time by tools/web_icons.js (Node).
option(LANDSCAPE_DESKTOP "Install the desktop entry and icons (needs Node.js to draw the icons)" ON)
if(LANDSCAPE_DESKTOP)
    find_program(LANDSCAPE_NODE NAMES node nodejs)
    if(NOT LANDSCAPE_NODE)
        message(FATAL_ERROR "The desktop icons are drawn by Node.js (Debian's nodejs); "
                            "or leave them out with -DLANDSCAPE_DESKTOP=OFF")
    endif()
    set(LANDSCAPE_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/landscape)
    if(NOT LANDSCAPE_INSTALL_BINDIR STREQUAL CMAKE_INSTALL_BINDIR)
        set(LANDSCAPE_INSTALLED_PROGRAM ${CMAKE_INSTALL_PREFIX}/${LANDSCAPE_INSTALL_BINDIR}/landscape)
    endif()
    configure_file(docs/landscape.desktop.in landscape.desktop @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/landscape.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    # The AppStream metainfo, for software centres: its home page and
    # screenshot are in the release folder, whose address only the publisher
    # knows (the Debian build passes debian/control's Homepage).
    set(LANDSCAPE_RELEASE_URL "" CACHE STRING
        "The release folder's address, ending in / (the AppStream metainfo's; empty: no metainfo)")
    if(LANDSCAPE_RELEASE_URL)
        if(NOT LANDSCAPE_RELEASE_URL MATCHES "^https?://[^ ]+/$")
            message(FATAL_ERROR "LANDSCAPE_RELEASE_URL is the release folder's address, ending in /")
        endif()
        set(metainfo io.landscapeshow.landscape.metainfo.xml)
        configure_file(docs/${metainfo}.in ${metainfo} @ONLY)
        install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    endif()

    set(icons_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
    set(icon_sizes 48 256)
    set(icon_files ${icons_dir}/icon.svg)
    foreach(size ${icon_sizes})
        list(APPEND icon_files ${icons_dir}/icon-${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${icon_files}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${icons_dir}
                       COMMAND ${LANDSCAPE_NODE} ${PROJECT_SOURCE_DIR}/tools/web_icons.js ${icons_dir} svg ${icon_sizes}
                       DEPENDS ${PROJECT_SOURCE_DIR}/tools/web_icons.js
                       COMMENT "Drawing the desktop icons")
    add_custom_target(desktop_icons ALL DEPENDS ${icon_files})
    set(theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${icons_dir}/icon.svg DESTINATION ${theme}/scalable/apps RENAME landscape.svg)
    foreach(size ${icon_sizes})
        install(FILES ${icons_dir}/icon-${size}.png DESTINATION ${theme}/${size}x${size}/apps RENAME landscape.png)
    endforeach()
endif()
