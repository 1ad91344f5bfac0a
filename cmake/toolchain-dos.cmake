# MS-DOS: a real-mode .COM program (build-dos/GONGWISE.COM), built with the
# system's clang for 16-bit x86 and linked by ld.lld into one segment at
# 100h (src/platform/dos/gongwise.ld). Freestanding: no C library and no
# C++ run-time library; the header-only parts of the standard library
# (string_view, cstdint) come from the system's libstdc++ headers.
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-dos.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(GONGWISE_HOST dos)

# The libstdc++ headers are those of the build machine (x86-64), which
# name the 32-bit stubs header of glibc; an empty one stands in for it, as
# nothing of the C library is used.
file(GLOB gongwise_libstdcxx_dirs LIST_DIRECTORIES true /usr/include/c++/*)
list(SORT gongwise_libstdcxx_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET gongwise_libstdcxx_dirs 0 gongwise_libstdcxx)
get_filename_component(gongwise_libstdcxx_version ${gongwise_libstdcxx} NAME)
set(gongwise_stubs ${CMAKE_BINARY_DIR}/dos-include)
file(WRITE ${gongwise_stubs}/gnu/stubs-32.h "/* Nothing of the C library is used. */\n")

string(JOIN " " gongwise_dos_flags
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -ffunction-sections -fdata-sections -Os
  -isystem ${gongwise_stubs}
  -isystem ${gongwise_libstdcxx}
  -isystem /usr/include/x86_64-linux-gnu/c++/${gongwise_libstdcxx_version}
  -isystem /usr/include/x86_64-linux-gnu)
set(CMAKE_C_FLAGS_INIT "${gongwise_dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${gongwise_dos_flags}")

set(CMAKE_CXX_LINK_EXECUTABLE
    "ld.lld -m elf_i386 --gc-sections --oformat=binary <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
