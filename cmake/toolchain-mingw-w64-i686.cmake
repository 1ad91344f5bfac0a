# Cross build for 32-bit Windows (XP SP3 and later) with mingw-w64; the
# programs and the unit tests run under 32-bit wine through CTest's
# cross-compiling emulator.
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake
#
# The same compilers, thread model and static link as the 64-bit build
# (cmake/toolchain-mingw-w64.cmake), for i686: the program's instructions
# need a Pentium Pro or later. The program imports only what XP's KERNEL32
# and msvcrt give (scripts/check-imports holds it to that).
set(gongwise_mingw_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
