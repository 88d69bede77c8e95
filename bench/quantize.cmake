mirovane_benchmark(bench_quantize
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quantize_bench.cpp
  LIBS mv_raster)
