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
