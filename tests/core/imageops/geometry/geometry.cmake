mirovane_test(test_geometry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/resample_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/resizing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/orientation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp
  LIBS mv_geometry)

mirovane_test(test_shrink_on_load
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shrink_on_load_test.cpp
  LIBS mv_geometry mv_codecs)
