# Effects: colour and tone operations, neighbourhood filters, the soft shadow,
# canvas operations and the effects stage that chains them.
mirovane_library(mv_effects
  imageops/color_ops.cpp
  imageops/color_ops_equalize.cpp
  imageops/color_ops_redeye.cpp
  imageops/hsv.cpp
  imageops/filters.cpp
  imageops/filters_sharpen.cpp
  imageops/convolve.cpp
  imageops/canvas.cpp
  imageops/canvas_round.cpp
  imageops/shadow.cpp
  imageops/effects_chain.cpp)
target_link_libraries(mv_effects PUBLIC mv_raster mv_geometry mv_settings)
