# The font engine, the caption's words and the text caption and watermark stages.
mirovane_library(mv_font
  imageops/font.cpp)
target_link_libraries(mv_font PUBLIC mv_raster PkgConfig::FREETYPE PkgConfig::FONTCONFIG)

mirovane_library(mv_caption_text
  imageops/caption_text.cpp)
target_link_libraries(mv_caption_text PUBLIC mv_common mv_naming)

mirovane_library(mv_text
  imageops/caption_placement.cpp
  imageops/caption_layer.cpp
  imageops/caption.cpp
  imageops/watermark.cpp)
target_link_libraries(mv_text PUBLIC mv_font mv_caption_text mv_geometry mv_effects mv_codecs mv_naming mv_settings
  mv_imagelist)
