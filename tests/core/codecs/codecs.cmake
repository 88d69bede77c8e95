mirovane_test(test_codecs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/roundtrip_test.cpp
  LIBS mv_codecs)
