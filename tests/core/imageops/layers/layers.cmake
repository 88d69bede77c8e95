mirovane_test(test_layers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layers_test.cpp
  LIBS mv_layers)
