# The host's logic, which the tests also build natively against the
# simulated DOS (tests/host/dos/sim/), and what only the .COM program has: the
# entry into the real system, the start-up and the compiler's routines.
set(GONGWISE_DOS_HOST_LOGIC_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/dos/console.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/critical_error.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/drives.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/files.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/process.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/screen.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/start_checks.cpp
)
set(GONGWISE_HOST_SOURCES
  ${GONGWISE_DOS_HOST_LOGIC_SOURCES}
  ${PROJECT_SOURCE_DIR}/src/platform/dos/dos_entry.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/freestanding.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/dos/startup.cpp
)
