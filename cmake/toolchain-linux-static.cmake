# What the static Linux cross builds share, included by their toolchain
# files (toolchain-aarch64-linux.cmake, toolchain-armhf-linux.cmake,
# toolchain-i686-linux.cmake), which set first:
#
#   gongwise_linux_processor   CMAKE_SYSTEM_PROCESSOR (aarch64, arm, i686)
#   gongwise_linux_triplet     the prefix of Debian's cross compilers
#   gongwise_linux_32bit       ON where the C library's offsets, inode
#                              numbers and times would be 32-bit
#
# Every executable is linked statically, so the programs need no system
# root of their own to run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${gongwise_linux_processor})

set(CMAKE_C_COMPILER ${gongwise_linux_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${gongwise_linux_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${gongwise_linux_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit file offsets, inode numbers and times, as on the 64-bit hosts: a
# directory of a large file system (64-bit inode numbers or directory
# offsets) is listed and looked up instead of failing with EOVERFLOW.
if(gongwise_linux_32bit)
  set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
  set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
