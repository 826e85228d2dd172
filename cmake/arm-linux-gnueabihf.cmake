# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake (g++-arm-linux-gnueabihf;
# qemu-user to run the tests).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TELDIR_TRIPLET arm-linux-gnueabihf)
set(TELDIR_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${TELDIR_TRIPLET})
