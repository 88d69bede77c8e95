# The panes, the full-screen window and the crop pick in the real window.
if(TARGET mirovane_app)
  mirovane_qtest(test_app_preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_test.cpp)
endif()
