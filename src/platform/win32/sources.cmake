set(GONGWISE_HOST_SOURCES
  src/platform/win32/command_tail.cpp
  src/platform/win32/console.cpp
  src/platform/win32/drives.cpp
  src/platform/win32/error_answers.cpp
  src/platform/win32/files.cpp
)
