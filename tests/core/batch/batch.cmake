mirovane_test(test_run_driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_driver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rename_only_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run_threads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/files_kept_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/parallel_rows_test.cpp
  LIBS mv_batch)

# Starts itself again as the child whose runs it kills.
mirovane_test(test_killed_run
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/killed_run_test.cpp
  LIBS mv_batch)
