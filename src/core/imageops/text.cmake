# The font engine, the text caption and the watermark.
mirovane_library(mv_font
  imageops/font.cpp)
target_link_libraries(mv_font PUBLIC mv_raster PkgConfig::FREETYPE PkgConfig::FONTCONFIG)
