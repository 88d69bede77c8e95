# Colour and tone operations: levels, contrast, hue and saturation,
# equalisation, red-eye.
mirovane_library(mv_color
  imageops/color/color_ops.cpp
  imageops/color/color_ops_equalize.cpp
  imageops/color/color_ops_redeye.cpp
  imageops/color/hsv.cpp)
target_link_libraries(mv_color PUBLIC mv_raster)
