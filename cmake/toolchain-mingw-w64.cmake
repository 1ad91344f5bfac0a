# Cross build for 64-bit Windows with mingw-w64; the programs and the unit
# tests run under wine through CTest's cross-compiling emulator.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
#
# Every executable is linked statically, so wine needs none of the
# compiler's run-time libraries (nor the thread library's). Wine's own trace messages are kept off
# the tests' error output.
# cmake/toolchain-mingw-w64-i686.cmake includes this file for 32-bit Windows.
if(NOT DEFINED gongwise_mingw_processor)
  set(gongwise_mingw_processor x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${gongwise_mingw_processor})
set(gongwise_mingw ${gongwise_mingw_processor}-w64-mingw32)

# The compilers of the POSIX thread model: GoogleTest needs std::mutex,
# which the win32 thread model of this compiler version lacks.
set(CMAKE_C_COMPILER ${gongwise_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${gongwise_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${gongwise_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${gongwise_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# 64-bit programs run under wine64, 32-bit ones under wine (of wine32).
if(gongwise_mingw_processor STREQUAL "i686")
  find_program(GONGWISE_WINE NAMES wine HINTS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
else()
  find_program(GONGWISE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(GONGWISE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${GONGWISE_WINE})
endif()
