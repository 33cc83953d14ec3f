# Shared by the Linux cross toolchains, which set LANDSCAPE_TARGET_TRIPLET
# and LANDSCAPE_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${LANDSCAPE_TARGET_TRIPLET})
set(CMAKE_C_COMPILER ${LANDSCAPE_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LANDSCAPE_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LANDSCAPE_TARGET_TRIPLET})
# Debian's wrapper looks only at the target's .pc files.
set(PKG_CONFIG_EXECUTABLE ${LANDSCAPE_TARGET_TRIPLET}-pkg-config CACHE FILEPATH "")
# qemu's user mode runs the target's programs the build needs (the tune's
# composer), without registering anything with the system.
set(CMAKE_CROSSCOMPILING_EMULATOR ${LANDSCAPE_EMULATOR})
# The target's libraries and headers only, the build machine's programs.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
