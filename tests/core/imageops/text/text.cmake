mirovane_test(test_font
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp
  LIBS mv_font)

mirovane_test(test_caption
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/caption_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/caption_exif_test.cpp
  LIBS mv_text)

mirovane_test(test_watermark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_test.cpp
  LIBS mv_text)
