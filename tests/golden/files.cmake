# The reviewed notices and the example status records that
# tests/expected_output.cpp serves, as NAME FILE pairs for
# gongwise_embed_files (cmake/embed_files.cmake).
set(GONGWISE_GOLDEN_FILES
  kBellOnAnsi ${CMAKE_CURRENT_LIST_DIR}/bell-on.ans
  kBellOnPlain ${CMAKE_CURRENT_LIST_DIR}/bell-on.bbs
  kBellOffAnsi ${CMAKE_CURRENT_LIST_DIR}/bell-off.ans
  kBellOffPlain ${CMAKE_CURRENT_LIST_DIR}/bell-off.bbs
  kBellOnRecord ${CMAKE_CURRENT_LIST_DIR}/../../examples/bell-on.dat
  kBellOffRecord ${CMAKE_CURRENT_LIST_DIR}/../../examples/bell-off.dat
)
