# Cross build for Linux on 64-bit ARM; the programs and the tests run under
# qemu-user through CTest's cross-compiling emulator.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux.cmake
#
# Every executable is linked statically, so qemu needs no ARM system root.
set(gongwise_linux_processor aarch64)
set(gongwise_linux_triplet aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-static.cmake)

find_program(GONGWISE_QEMU NAMES qemu-aarch64-static qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(GONGWISE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GONGWISE_QEMU})
endif()
