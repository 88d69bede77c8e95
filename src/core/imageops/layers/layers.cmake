# Layer compositing: merging layers onto the image, rotated layers.
mirovane_library(mv_layers
  imageops/layers/layers.cpp
  imageops/layers/layers_rotate.cpp)
target_link_libraries(mv_layers PUBLIC mv_raster)
