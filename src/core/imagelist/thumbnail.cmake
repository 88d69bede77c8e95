# The small pictures of the grid's first column.
mirovane_library(mv_thumbnail
  imagelist/thumbnail.cpp)
target_link_libraries(mv_thumbnail PUBLIC mv_common mv_codecs mv_geometry mv_raster)
