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
set(gongwise_linux_processor arm)
set(gongwise_linux_triplet arm-linux-gnueabihf)
set(gongwise_linux_32bit ON)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-static.cmake)

find_program(GONGWISE_QEMU NAMES qemu-arm-static qemu-arm NO_CMAKE_FIND_ROOT_PATH)
if(GONGWISE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GONGWISE_QEMU} -cpu cortex-a7)
endif()
