# The output encoding stages (image properties, colour depth), the JPEG
# quality estimate and the save-format choice.
mirovane_library(mv_encoding
  batch/encoding.cpp
  batch/jpeg_quality.cpp)
target_link_libraries(mv_encoding PUBLIC mv_raster mv_settings mv_codecs)
