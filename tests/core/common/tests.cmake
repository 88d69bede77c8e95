mirovane_test(test_common
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/numbers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/color_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/parallel_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/errors_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/new_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cancel_test.cpp
  LIBS mv_common)
