set(GONGWISE_HOST_SOURCES
  src/platform/win32/command_tail.cpp
  src/platform/win32/console.cpp
  src/platform/win32/drives.cpp
  src/platform/win32/error_answers.cpp
  src/platform/win32/files.cpp
)
# Linked into the program itself, ahead of the system's import libraries:
# the 32-bit program imports nothing that XP lacks.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(GONGWISE_HOST_PROGRAM_SOURCES src/platform/win32/xp_tick_count.cpp)
endif()
