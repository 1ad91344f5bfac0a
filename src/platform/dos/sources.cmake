set(GONGWISE_HOST_SOURCES
  src/platform/dos/console.cpp
  src/platform/dos/drives.cpp
  src/platform/dos/files.cpp
  src/platform/dos/freestanding.cpp
  src/platform/dos/process.cpp
  src/platform/dos/startup.cpp
)
