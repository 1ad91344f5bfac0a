# Build for Linux on 32-bit x86 (i386) with Debian's i686 cross compiler;
# the programs and the tests run on an x86-64 build machine as they are,
# its kernel running 32-bit programs, so no emulator is named.
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux.cmake
#
# Every executable is linked statically, so the build machine needs no
# 32-bit libraries. The compiler and the C library it links in are
# Debian's i386, built for the i686: the program runs on a Pentium Pro or
# later.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit file offsets, inode numbers and times, as on the 64-bit hosts: a
# directory of a large file system (64-bit inode numbers or directory
# offsets) is listed and looked up instead of failing with EOVERFLOW.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
