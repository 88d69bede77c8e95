# mirovane-batch run end to end as a separate process.
if(TARGET mirovane-batch)
  mirovane_test(test_cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scripting_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/before_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/option_table_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/files_safe_test.cpp
             ${PROJECT_SOURCE_DIR}/tests/support/hostile_files.cpp
    LIBS mv_settings mv_codecs)
  add_dependencies(test_cli mirovane-batch mirovane-batch-docs)
  target_compile_definitions(test_cli PRIVATE MIROVANE_BATCH_PATH="$<TARGET_FILE:mirovane-batch>"
                                              MIROVANE_CLI_DOCS_DIR="${PROJECT_BINARY_DIR}/src/cli")
endif()

# The corpus of real files made by other programs (scripts/fetch-corpus),
# one test per output format; skipped when the corpus is not fetched.
if(TARGET mirovane-batch)
  mirovane_test(test_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/corpus_test.cpp LIBS mv_codecs)
  add_dependencies(test_corpus mirovane-batch)
  target_compile_definitions(test_corpus PRIVATE MIROVANE_BATCH_PATH="$<TARGET_FILE:mirovane-batch>"
                                                 MIROVANE_CORPUS_EXPECTATIONS="${CMAKE_CURRENT_LIST_DIR}")
endif()
