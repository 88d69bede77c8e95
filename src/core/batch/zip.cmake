# Zip Originals: the backup archive of the source files.
mirovane_library(mv_zip
  batch/zip_originals.cpp)
target_link_libraries(mv_zip PUBLIC mv_imagelist mv_common PRIVATE PkgConfig::LIBZIP PkgConfig::ZLIB)
