# Linux: POSIX console, libsndfile decodes, ALSA plays.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(Threads REQUIRED)

target_sources(landscape_show PRIVATE src/console_posix.cpp)

# Decoding alone, without a device: also used by the tests and the fuzzer.
add_library(landscape_wave STATIC src/sound/wave_file.cpp src/sound/default_sound.cpp
                                  src/sound/sound_search.cpp)
target_include_directories(landscape_wave PUBLIC src/sound)
target_link_libraries(landscape_wave PUBLIC PkgConfig::SNDFILE)
target_compile_options(landscape_wave PRIVATE -Wall -Wextra)

add_library(landscape_sound STATIC src/sound/sound_alsa.cpp)
target_link_libraries(landscape_sound PUBLIC landscape_wave PkgConfig::ALSA Threads::Threads)
target_compile_options(landscape_sound PRIVATE -Wall -Wextra)

# The C++ runtime linked in: only what the program uses is loaded, which
# keeps its memory close to a C program's.
option(LANDSCAPE_STATIC_RUNTIME "Link the C++ runtime statically" ON)
if(LANDSCAPE_STATIC_RUNTIME)
    target_link_options(landscape PRIVATE -static-libstdc++ -static-libgcc)
endif()

# The show's own tune, composed at build time and placed beside the program,
# where it finds it from any folder.
add_executable(compose_tune tools/compose_tune.cpp)
target_link_libraries(compose_tune PRIVATE PkgConfig::SNDFILE)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/s.wav
                   COMMAND compose_tune ${CMAKE_CURRENT_BINARY_DIR}/s.wav
                   DEPENDS compose_tune
                   COMMENT "Composing the tune")
add_custom_target(tune ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/s.wav)

# Debian wants its manual pages compressed, reproducibly.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/landscape.6.gz
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/landscape.6 > landscape.6.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/landscape.6)
add_custom_target(manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/landscape.6.gz)

install(TARGETS landscape RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/s.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/landscape)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/landscape.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog)
add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

# cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME landscape)
set(CPACK_PACKAGE_VENDOR "The landscape developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five-minute ASCII landscape show with a tune")
set(CPACK_PACKAGE_DESCRIPTION "landscape draws an ASCII landscape strip on the terminal, one
piece every 100 ms for five minutes, now and then shouting a Spanish banner,
while a cheerful tune of its own plays in the background. Every run writes
the same bytes in the same rhythm.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Landscape Developers <landscape@packages.debian.org>")
# Not "games": Debian keeps those in /usr/games, and this one is /usr/bin/landscape.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE DEBIAN_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(LANDSCAPE_DEB_FILE landscape_${PROJECT_VERSION}_${DEBIAN_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_FILE_NAME ${LANDSCAPE_DEB_FILE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The libFuzzer target (clang only): -DLANDSCAPE_FUZZ=ON
option(LANDSCAPE_FUZZ "Build the libFuzzer target for the sound path" OFF)
if(LANDSCAPE_FUZZ)
    add_executable(wave_fuzzer tests/fuzz/wave_fuzzer.cpp)
    target_link_libraries(wave_fuzzer PRIVATE landscape_wave)
    target_compile_options(wave_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(wave_fuzzer PRIVATE -fsanitize=fuzzer)
endif()
