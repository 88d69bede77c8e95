if(TARGET mirovane_app)
  mirovane_benchmark(bench_preview
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp
    LIBS mirovane_app)
endif()
