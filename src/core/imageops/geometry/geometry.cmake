# Geometry: the resampler, resizing and cropping, orientation transforms and
# the canvas operations (frame, border, round corners).
mirovane_library(mv_geometry
  imageops/geometry/resize_filters.cpp
  imageops/geometry/resample_contributors.cpp
  imageops/geometry/resample_kernels8.cpp
  imageops/geometry/resample_engine.cpp
  imageops/geometry/resample_simple.cpp
  imageops/geometry/resample.cpp
  imageops/geometry/resizing.cpp
  imageops/geometry/orientation.cpp
  imageops/geometry/canvas.cpp
  imageops/geometry/canvas_round.cpp)
target_link_libraries(mv_geometry PUBLIC mv_raster mv_layers mv_settings mv_imagelist)
