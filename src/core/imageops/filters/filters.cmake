# Neighbourhood filters, the convolution they share and the soft shadow.
mirovane_library(mv_filters
  imageops/filters/convolve.cpp
  imageops/filters/filters.cpp
  imageops/filters/filters_sharpen.cpp
  imageops/filters/shadow.cpp)
target_link_libraries(mv_filters PUBLIC mv_raster mv_geometry)
