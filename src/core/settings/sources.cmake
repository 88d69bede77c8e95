# The settings store, its catalogue, and their persistence (per-user store and
# profile files).
mirovane_library(mv_settings
  settings/settings_catalogue.cpp
  settings/settings.cpp)
target_link_libraries(mv_settings PUBLIC mv_common)
