mirovane_benchmark(bench_codecs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codecs_bench.cpp
  LIBS mv_codecs)
