mirovane_test(test_codecs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/roundtrip_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/metadata_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/metadata_fallback_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/full_disk_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bad_input_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/colour_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/foreign_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/photo_formats_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hostile_input_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/stop_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/hostile_files.cpp
  LIBS mv_codecs)
target_compile_definitions(test_codecs PRIVATE MIROVANE_TEST_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
