# The filename changer and the output folder rules: pure text logic that the
# run driver and the caption's file-name tokens share.
mirovane_library(mv_naming
  naming/naming.cpp)
target_link_libraries(mv_naming PUBLIC mv_common mv_settings mv_imagelist)
