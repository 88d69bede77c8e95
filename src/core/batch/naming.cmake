# The filename changer and the output folder rules.
mirovane_library(mv_naming
  batch/naming.cpp)
target_link_libraries(mv_naming PUBLIC mv_common mv_settings mv_imagelist)
