mirovane_test(test_image_list
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_list_test.cpp
  LIBS mv_imagelist)
