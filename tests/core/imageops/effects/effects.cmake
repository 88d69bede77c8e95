mirovane_test(test_effects_chain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_chain_test.cpp
  LIBS mv_effects)
