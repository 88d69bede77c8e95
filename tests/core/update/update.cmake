mirovane_test(test_version_check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/version_check_test.cpp
  LIBS mv_update)
