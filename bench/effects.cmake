mirovane_benchmark(bench_effects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp
  LIBS mv_effects)
