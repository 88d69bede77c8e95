mirovane_test(test_assignment
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/assignment_test.cpp
  LIBS mv_assignment)
mirovane_test(test_thumbnail
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/thumbnail_test.cpp
  LIBS mv_thumbnail mv_imagelist)
