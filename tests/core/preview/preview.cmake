mirovane_test(test_preview
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pane_commands_test.cpp
  LIBS mv_preview)
