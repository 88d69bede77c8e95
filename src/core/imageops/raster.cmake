# Raster, WorkImage, pixel-format conversion and colour reduction: what every
# image operation and codec uses.
mirovane_library(mv_raster
  imageops/raster.cpp
  imageops/workimage.cpp
  imageops/pixel_convert.cpp
  imageops/quantize.cpp
  imageops/quantize_dither.cpp
  imageops/quantize_neuquant.cpp
  imageops/quantize_boxes.cpp)
target_link_libraries(mv_raster PUBLIC mv_common)
