# The font engine, the caption's words and the text caption and watermark stages.
mirovane_library(mv_font
  imageops/text/font.cpp)
target_link_libraries(mv_font PUBLIC mv_raster PkgConfig::FREETYPE PkgConfig::FONTCONFIG)

mirovane_library(mv_caption_text
  imageops/text/caption_text.cpp
  imageops/text/caption_exif.cpp)
target_link_libraries(mv_caption_text PUBLIC mv_common mv_naming mv_raster mv_settings)

mirovane_library(mv_text
  imageops/text/caption_placement.cpp
  imageops/text/caption_layer.cpp
  imageops/text/caption.cpp
  imageops/text/watermark.cpp)
target_link_libraries(mv_text PUBLIC mv_font mv_caption_text mv_geometry mv_filters mv_layers mv_codecs mv_naming
  mv_settings mv_imagelist)
