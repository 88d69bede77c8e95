mirovane_test(test_zip_originals
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_originals_test.cpp
  LIBS mv_zip)
