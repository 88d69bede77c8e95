# The online version check over libcurl. The vendor's host is a build
# setting, empty by default (no address: the check never goes online).
set(MIROVANE_UPDATE_HOST "" CACHE STRING "Host name of the site that serves the version file and the installers")
mirovane_library(mv_update
  update/version_check.cpp)
target_link_libraries(mv_update PUBLIC mv_common PRIVATE PkgConfig::CURL)
target_compile_definitions(mv_update PRIVATE MIROVANE_UPDATE_HOST="${MIROVANE_UPDATE_HOST}")
