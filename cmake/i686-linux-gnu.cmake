# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake (g++-i686-linux-gnu);
# an x86-64 machine runs the result itself.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TELDIR_TRIPLET i686-linux-gnu)
set(TELDIR_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
