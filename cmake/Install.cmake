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
install(FILES docs/landscape.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The server: a system program (section 8), in sbin.
if(TARGET landscape-server)
    install(TARGETS landscape-server RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
    install(FILES docs/landscape-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()
