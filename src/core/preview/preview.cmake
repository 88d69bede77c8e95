# The before/after preview, the pane menus' rules and the crop-area pick.
mirovane_library(mv_preview
  preview/preview.cpp
  preview/pane_commands.cpp)
target_link_libraries(mv_preview PUBLIC mv_batch mv_encoding mv_text mv_effects mv_geometry mv_codecs mv_settings
  mv_imagelist mv_raster mv_common)
