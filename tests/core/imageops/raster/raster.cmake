mirovane_test(test_raster
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster_convert_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/quantize_test.cpp
  LIBS mv_raster)
