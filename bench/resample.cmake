# libjpeg-turbo is used directly to time the decode the resize is compared with.
mirovane_benchmark(bench_resample
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_bench.cpp
  LIBS mv_geometry PkgConfig::JPEG)
