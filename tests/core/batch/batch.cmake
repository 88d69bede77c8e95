mirovane_test(test_run_driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_driver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rename_only_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/files_kept_test.cpp
  LIBS mv_batch)
