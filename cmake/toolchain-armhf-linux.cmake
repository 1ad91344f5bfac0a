# Cross build for Linux on 32-bit ARM with hardware floating point (armhf:
# Raspberry Pi OS 32-bit, Debian armhf); the programs and the tests run
# under qemu-user through CTest's cross-compiling emulator.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf-linux.cmake
#
# Every executable is linked statically, so qemu needs no ARM system root.
# The compiler and the C library it links in are Debian's armhf, built for
# ARMv7 (Thumb-2, VFPv3-D16): the program runs on a Raspberry Pi 2 or
# later (and a Zero 2), not on the ARMv6 of a Pi 1 or a Zero. The tests run
# on qemu's Cortex-A7, the processor of the first Pi 2, to hold that.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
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

find_program(GONGWISE_QEMU NAMES qemu-arm-static qemu-arm NO_CMAKE_FIND_ROOT_PATH)
if(GONGWISE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GONGWISE_QEMU} -cpu cortex-a7)
endif()
