mirovane_test(test_color
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/color_ops_test.cpp
  LIBS mv_color)
