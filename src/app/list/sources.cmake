# The image list: the grid model over the core's ImageList, its view and delegates.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/image_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_grid.h
  ${CMAKE_CURRENT_LIST_DIR}/image_grid_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_grid_model.h
)
