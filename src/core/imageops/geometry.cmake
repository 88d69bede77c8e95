# Geometry: the resampler, resizing and cropping, orientation transforms and
# layer compositing.
mirovane_library(mv_geometry
  imageops/resize_filters.cpp
  imageops/resample_contributors.cpp
  imageops/resample_engine.cpp
  imageops/resample_simple.cpp
  imageops/resample.cpp
  imageops/resizing.cpp
  imageops/orientation.cpp
  imageops/layers.cpp
  imageops/layers_rotate.cpp)
target_link_libraries(mv_geometry PUBLIC mv_raster mv_settings mv_imagelist)
