# Adding images to the list: chosen files, folder search, drops.
mirovane_library(mv_adding
  imagelist/adding.cpp)
target_link_libraries(mv_adding PUBLIC mv_common mv_imagelist mv_codecs)
