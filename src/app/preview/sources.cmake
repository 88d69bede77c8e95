# The before/after panes, the full-screen preview and the jobs that fill them.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/full_screen_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/full_screen_preview.h
  ${CMAKE_CURRENT_LIST_DIR}/image_pane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_pane.h
  ${CMAKE_CURRENT_LIST_DIR}/preview_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/preview_pane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_pane.h
  ${CMAKE_CURRENT_LIST_DIR}/zoom_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zoom_view.h
)
