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
set(gongwise_linux_processor i686)
set(gongwise_linux_triplet i686-linux-gnu)
set(gongwise_linux_32bit ON)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-static.cmake)
