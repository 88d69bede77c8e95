# The contact sheet: its gallery, the page composition and the PDF file of
# its pages (written with cairo).
mirovane_library(mv_contactsheet
  batch/contact_sheet.cpp
  batch/contact_sheet_pdf.cpp)
target_link_libraries(mv_contactsheet PUBLIC mv_batch mv_imagelist mv_settings mv_codecs mv_geometry mv_filters mv_text
                      mv_raster mv_common PRIVATE PkgConfig::ZLIB PkgConfig::CAIRO)
