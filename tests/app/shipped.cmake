# What is installed agrees with itself: one version, one list of formats, a
# manual whose commands can be copied, manual pages that render.
if(TARGET mirovane AND TARGET mirovane-batch)
  mirovane_test(test_shipped SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipped_test.cpp LIBS mv_codecs)
  add_dependencies(test_shipped mirovane mirovane-batch mirovane_manual)
  target_compile_definitions(test_shipped PRIVATE
    MIROVANE_PATH="$<TARGET_FILE:mirovane>" MIROVANE_BATCH_PATH="$<TARGET_FILE:mirovane-batch>"
    MIROVANE_MANUAL_PDF="${PROJECT_BINARY_DIR}/src/app/mirovanehelp.pdf"
    MIROVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MIROVANE_PROJECT_VERSION="${PROJECT_VERSION}")
endif()
