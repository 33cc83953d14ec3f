# Linux: POSIX console, libsndfile decodes, ALSA plays.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(Threads REQUIRED)

target_sources(landscape_show PRIVATE src/console_posix.cpp)

# Decoding alone, without a device: also used by the tests and the fuzzer.
add_library(landscape_wave STATIC src/sound/wave_file.cpp)
target_include_directories(landscape_wave PUBLIC src/sound)
target_link_libraries(landscape_wave PUBLIC PkgConfig::SNDFILE)
target_compile_options(landscape_wave PRIVATE -Wall -Wextra)

# The built-in chime, played when no sound file does; the tests' wavetool
# writes it out.
add_library(landscape_chime STATIC src/sound/default_sound.cpp)
target_include_directories(landscape_chime PUBLIC src/sound)
target_compile_options(landscape_chime PRIVATE -Wall -Wextra)

# The back end: the search for s.wav, and ALSA playing it (or the chime).
add_library(landscape_sound STATIC src/sound/sound_alsa.cpp src/sound/sound_search.cpp)
target_link_libraries(landscape_sound PUBLIC landscape_wave landscape_chime PkgConfig::ALSA Threads::Threads)
target_compile_options(landscape_sound PRIVATE -Wall -Wextra)

# The C++ runtime linked in: only what the program uses is loaded, which
# keeps its memory close to a C program's.
option(LANDSCAPE_STATIC_RUNTIME "Link the C++ runtime statically" ON)
if(LANDSCAPE_STATIC_RUNTIME)
    target_link_options(landscape PRIVATE -static-libstdc++ -static-libgcc)
endif()

# The show's own tune, placed beside the program, where it finds it from any
# folder. It is composed at build time by the build's own composer, unless
# LANDSCAPE_TUNE names an s.wav composed elsewhere. A cross build cannot run
# its composer, and needs no tune of its own: the tune is the same bytes on
# every architecture (multiply-adds stay unfused, as ARM's GCC would fuse
# them by default), so a native build composes it once. With
# LANDSCAPE_BUILD_TUNE off (the Debian package's architecture-dependent
# half) the build has no tune at all.
option(LANDSCAPE_BUILD_TUNE "Compose (or take) the tune and install it" ON)
set(LANDSCAPE_TUNE "" CACHE FILEPATH "An s.wav to use as the tune instead of composing it")
if(NOT LANDSCAPE_BUILD_TUNE)
    # nothing to compose or install
elseif(LANDSCAPE_TUNE)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/s.wav
                       COMMAND ${CMAKE_COMMAND} -E copy ${LANDSCAPE_TUNE} ${CMAKE_CURRENT_BINARY_DIR}/s.wav
                       DEPENDS ${LANDSCAPE_TUNE}
                       COMMENT "Taking the tune from ${LANDSCAPE_TUNE}")
elseif(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "A cross build cannot run its composer: give -DLANDSCAPE_TUNE=path/to/s.wav "
                        "from a native build, or -DLANDSCAPE_BUILD_TUNE=OFF")
else()
    add_executable(compose_tune tools/compose_tune.cpp)
    target_link_libraries(compose_tune PRIVATE PkgConfig::SNDFILE)
    target_compile_options(compose_tune PRIVATE -ffp-contract=off)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/s.wav
                       COMMAND compose_tune ${CMAKE_CURRENT_BINARY_DIR}/s.wav
                       DEPENDS compose_tune
                       COMMENT "Composing the tune")
endif()
if(LANDSCAPE_BUILD_TUNE)
    add_custom_target(tune ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/s.wav)
endif()

# The libFuzzer target (clang only): -DLANDSCAPE_FUZZ=ON
option(LANDSCAPE_FUZZ "Build the libFuzzer target for the sound path" OFF)
if(LANDSCAPE_FUZZ)
    add_executable(wave_fuzzer tests/fuzz/wave_fuzzer.cpp)
    target_link_libraries(wave_fuzzer PRIVATE landscape_wave)
    target_compile_options(wave_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(wave_fuzzer PRIVATE -fsanitize=fuzzer)
endif()

# The server that streams the show to curl, telnet and nc: standalone Asio
# (header-only) for its event loop, libsystemd for socket activation.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
add_library(landscape_server_parts STATIC src/server/http.cpp src/server/options.cpp src/server/log.cpp
                                          src/server/recording.cpp src/server/shows.cpp)
target_include_directories(landscape_server_parts PUBLIC src/server)
target_link_libraries(landscape_server_parts PUBLIC landscape_show)
# Asio decides from the standard library's configuration whether to allocate
# with aligned_alloc, which a file that includes Asio before any standard
# header has not read yet: two files would then allocate and free its memory
# two ways. One way for all: new and delete.
target_compile_definitions(landscape_server_parts PUBLIC ASIO_STANDALONE ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_compile_options(landscape_server_parts PRIVATE -Wall -Wextra)
add_executable(landscape-server src/server/main.cpp src/server/server.cpp src/server/connection.cpp
                                src/server/beat.cpp src/server/system_linux.cpp)
target_link_libraries(landscape-server PRIVATE landscape_server_parts PkgConfig::SYSTEMD Threads::Threads)
# Asio 1.22 (Debian 12) looks for clang's coroutines only beside libc++;
# clang has them beside libstdc++ too, as GCC does.
target_compile_definitions(landscape-server PRIVATE ASIO_STANDALONE ASIO_HAS_CO_AWAIT)
target_compile_options(landscape-server PRIVATE -Wall -Wextra)
# Clang 14's check of calls through function pointers breaks its own
# coroutine code ("cannot represent a difference across sections").
if(LANDSCAPE_SANITIZE MATCHES undefined AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(landscape-server PRIVATE -fno-sanitize=function)
endif()
if(LANDSCAPE_STATIC_RUNTIME)
    target_link_options(landscape-server PRIVATE -static-libstdc++ -static-libgcc)
endif()
