# The effects stage, which chains the colour, filter and canvas operations.
mirovane_library(mv_effects
  imageops/effects/effects_chain.cpp)
target_link_libraries(mv_effects PUBLIC mv_color mv_filters mv_geometry mv_layers mv_raster mv_settings)
