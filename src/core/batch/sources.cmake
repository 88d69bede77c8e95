# The batch run driver, the rename-only run and their file steps.
mirovane_library(mv_batch
  batch/contact_sheet_copy.cpp
  batch/exif_thumbnail.cpp
  batch/file_ops.cpp
  batch/in_order_committer.cpp
  batch/load_source.cpp
  batch/pending_sources.cpp
  batch/rename_only.cpp
  batch/rename_plan.cpp
  batch/rename_steps.cpp
  batch/row_job.cpp
  batch/rows_in_flight.cpp
  batch/run_driver.cpp
  batch/source_clashes.cpp
  batch/status_log.cpp)
target_link_libraries(mv_batch PUBLIC mv_naming mv_adding mv_settings mv_imagelist mv_codecs mv_geometry
                      mv_effects mv_text mv_encoding mv_raster mv_common)
