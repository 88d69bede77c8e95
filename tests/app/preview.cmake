# The panes, the full-screen window and the crop pick in the real window, and
# the README's pictures of them.
if(TARGET mirovane_app)
  mirovane_qtest(test_app_preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_test.cpp)
  mirovane_qtest(test_app_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshots_test.cpp)
  target_compile_definitions(test_app_screenshots PRIVATE MIROVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
