# Windows: the C runtime's console, CreateThread and PlaySoundA from winmm.
target_sources(landscape_show PRIVATE src/console_windows.cpp)

add_library(landscape_sound STATIC src/sound/sound_windows.cpp)
target_include_directories(landscape_sound PUBLIC src/sound)
target_link_libraries(landscape_sound PUBLIC winmm)

# Nothing beyond Windows' own DLLs; no link time in the header, so that a
# commit always gives the same program.
target_link_options(landscape PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)

include(cmake/WindowsPackage.cmake)
