mirovane_benchmark(bench_contact_sheet
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contact_sheet_bench.cpp
  LIBS mv_contactsheet)
