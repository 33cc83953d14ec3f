# Cross-compiling for 64-bit ARM Linux (Debian arm64) with Debian's cross
# compiler: the target's headers and libraries are its multiarch packages
# (libsndfile1-dev:arm64 ...), found without a sysroot.
set(LANDSCAPE_TARGET_TRIPLET aarch64-linux-gnu)
set(LANDSCAPE_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
