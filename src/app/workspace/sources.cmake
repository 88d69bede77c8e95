# What outlives a dialog: the workspace (settings, list, log and every
# background task), the runs, adding, thumbnails, zipping and the contact sheet.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/adding_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adding_runner.h
  ${CMAKE_CURRENT_LIST_DIR}/background_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background_task.h
  ${CMAKE_CURRENT_LIST_DIR}/contact_sheet_printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contact_sheet_printer.h
  ${CMAKE_CURRENT_LIST_DIR}/run_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/thumbnail_filler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumbnail_filler.h
  ${CMAKE_CURRENT_LIST_DIR}/workspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace.h
  ${CMAKE_CURRENT_LIST_DIR}/zip_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip_command.h
)
