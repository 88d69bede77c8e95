mirovane_test(test_filters
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shadow_test.cpp
  LIBS mv_filters)
