# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake (g++-mingw-w64-x86-64-posix;
# wine to run the tests, as scripts/windows-tests sets it up).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TELDIR_TRIPLET x86_64-w64-mingw32)
# The POSIX threads variant, for the C++ library's threads and mutexes;
# C for GoogleTest's project.
set(CMAKE_C_COMPILER ${TELDIR_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELDIR_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TELDIR_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TELDIR_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TELDIR_TRIPLET}/lib/pkgconfig)
# The wine loader picks wine64 for these programs; WINEDEBUG=-all keeps its
# own notes off the tests' output.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)
