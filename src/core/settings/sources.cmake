# The settings store, its catalogue, and their persistence (per-user store and
# profile files).
mirovane_library(mv_settings
  settings/settings_catalogue.cpp
  settings/settings.cpp
  settings/text_encoding.cpp
  settings/atomic_file.cpp
  settings/user_store.cpp
  settings/persistence.cpp)
target_link_libraries(mv_settings PUBLIC mv_common)
