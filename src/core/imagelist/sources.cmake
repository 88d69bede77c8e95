# The image list model: rows, fields, selection, and the commands that remove rows.
mirovane_library(mv_imagelist
  imagelist/image_list.cpp)
target_link_libraries(mv_imagelist PUBLIC mv_raster)
