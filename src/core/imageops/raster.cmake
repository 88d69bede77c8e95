# Raster, WorkImage, pixel-format conversion and colour reduction: what every
# image operation and codec uses.
mirovane_library(mv_raster
  imageops/raster.cpp
  imageops/workimage.cpp
  imageops/pixel_convert.cpp
  imageops/quantize.cpp)
target_link_libraries(mv_raster PUBLIC mv_common)
