# Shared by the cross toolchain files: Debian's cross compiler for
# TELDIR_TRIPLET, its C library under /usr/TELDIR_TRIPLET, and the build
# machine's programs. qemu-user runs the tests where the machine cannot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TELDIR_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TELDIR_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No libraries of the build machine's through pkg-config.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TELDIR_TRIPLET}/lib/pkgconfig)
