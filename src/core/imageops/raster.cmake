# Raster, WorkImage and pixel-format conversion: what every image operation and codec uses.
mirovane_library(mv_raster
  imageops/raster.cpp
  imageops/workimage.cpp)
target_link_libraries(mv_raster PUBLIC mv_common)
