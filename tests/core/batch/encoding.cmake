mirovane_test(test_quantize
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quantize_test.cpp
  LIBS mv_raster)
