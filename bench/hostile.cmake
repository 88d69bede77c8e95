# Time and peak memory of each generated hostile file and setting, each in a
# child process of its own (not a Google Benchmark program: one run each).
mirovane_benchmark(bench_hostile_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/hostile_files.cpp
  LIBS mv_codecs mv_effects mv_naming mv_settings mv_contactsheet)
target_include_directories(bench_hostile_input PRIVATE ${PROJECT_SOURCE_DIR}/tests)
