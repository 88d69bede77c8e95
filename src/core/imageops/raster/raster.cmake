# Raster, WorkImage, pixel-format conversion and the colour reduction that
# palette formats need: what every image operation and codec uses.
mirovane_library(mv_raster
  imageops/raster/raster.cpp
  imageops/raster/mapping_pool.cpp
  imageops/raster/limits.cpp
  imageops/raster/workimage.cpp
  imageops/raster/pixel_convert.cpp
  imageops/raster/quantize.cpp
  imageops/raster/quantize_dither.cpp
  imageops/raster/quantize_neuquant.cpp
  imageops/raster/quantize_boxes.cpp)
target_link_libraries(mv_raster PUBLIC mv_common)
