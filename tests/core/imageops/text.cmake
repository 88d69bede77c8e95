mirovane_test(test_font
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp
  LIBS mv_font)
