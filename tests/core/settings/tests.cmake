mirovane_test(test_settings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/user_store_test.cpp
  LIBS mv_settings)
