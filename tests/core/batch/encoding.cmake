mirovane_test(test_encoding
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/jpeg_quality_test.cpp
  LIBS mv_encoding)
