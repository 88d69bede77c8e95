# libjpeg-turbo is used directly for the floor the batch run is compared with.
mirovane_benchmark(bench_batch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp
  LIBS mv_batch PkgConfig::JPEG)
