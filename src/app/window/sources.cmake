# The main window, its dialogs, the about and update windows and the status box.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_box.h
  ${CMAKE_CURRENT_LIST_DIR}/app_texts.h
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application.h
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.h
  ${CMAKE_CURRENT_LIST_DIR}/message_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_queue.h
  ${CMAKE_CURRENT_LIST_DIR}/status_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_box.h
  ${CMAKE_CURRENT_LIST_DIR}/update_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_window.h
)
