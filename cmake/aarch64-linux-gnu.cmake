# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake (g++-aarch64-linux-gnu;
# qemu-user to run the tests).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TELDIR_TRIPLET aarch64-linux-gnu)
set(TELDIR_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TELDIR_TRIPLET})
