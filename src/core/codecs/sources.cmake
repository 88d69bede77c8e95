# The image file layer: one codec per format, EXIF/IPTC, colour management.
mirovane_library(mv_codecs
  codecs/image_io.cpp
  codecs/codec_util.cpp
  codecs/jpeg_codec.cpp
  codecs/png_codec.cpp
  codecs/tiff_codec.cpp
  codecs/tiff_samples.cpp
  codecs/gif_codec.cpp
  codecs/bmp_codec.cpp
  codecs/jp2_codec.cpp
  codecs/webp_codec.cpp
  codecs/heif_codec.cpp
  codecs/heif_layout.cpp
  codecs/metadata.cpp
  codecs/dropped_part.cpp
  codecs/exif_salvage.cpp
  codecs/color_management.cpp)
target_link_libraries(mv_codecs PUBLIC mv_raster
  PkgConfig::JPEG PkgConfig::PNG PkgConfig::TIFF PkgConfig::OPENJP2 PkgConfig::EXIV2 PkgConfig::LCMS2 PkgConfig::ZLIB
  PkgConfig::WEBP PkgConfig::WEBPDEMUX PkgConfig::WEBPMUX PkgConfig::HEIF
  ${GIF_LIBRARY})
