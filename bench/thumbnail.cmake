mirovane_benchmark(bench_thumbnail
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/thumbnail_bench.cpp
  LIBS mv_thumbnail mv_imagelist)
