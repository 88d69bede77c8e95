mirovane_test(test_raster
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster_convert_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/quantize_test.cpp
  LIBS mv_raster)

mirovane_test(test_reused_pixels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reused_pixels_test.cpp
  LIBS mv_geometry mv_codecs)
