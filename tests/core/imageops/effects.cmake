mirovane_test(test_effects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/color_ops_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/filters_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shadow_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp
  LIBS mv_effects)
mirovane_test(test_effects_chain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_chain_test.cpp
  LIBS mv_effects)
