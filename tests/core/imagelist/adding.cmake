mirovane_test(test_adding
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adding_test.cpp
  LIBS mv_adding)
