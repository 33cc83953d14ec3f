# Cross-compiling for 32-bit ARM Linux with hardware floating point (Debian
# armhf) with Debian's cross compiler and the target's multiarch packages
# (libsndfile1-dev:armhf ...), found without a sysroot.
set(LANDSCAPE_TARGET_TRIPLET arm-linux-gnueabihf)
set(LANDSCAPE_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
