# The commands: one QAction each, shared by the menus, the button bar and the pop-ups.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/command_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_state.h
  ${CMAKE_CURRENT_LIST_DIR}/main_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_actions.h
)
