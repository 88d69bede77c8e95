# The property sheets and the saving options, built from the settings catalogue.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/property_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/property_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_model.h
  ${CMAKE_CURRENT_LIST_DIR}/property_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_sheet.h
  ${CMAKE_CURRENT_LIST_DIR}/saving_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saving_options.h
)
