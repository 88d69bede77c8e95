if(TARGET mirovane_app)
  mirovane_benchmark(bench_adding
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/adding_bench.cpp
    LIBS mirovane_app)
  target_include_directories(bench_adding PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
