# The desktop program's tests: QTest programs that drive the real window
# under the offscreen platform, each with a private settings folder.
if(TARGET mirovane_app)
  find_package(Qt6 REQUIRED COMPONENTS Test)

  # mirovane_qtest(NAME SOURCES ...): one QTest program run as one test.
  function(mirovane_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/modal_answerer.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE mirovane_app Qt6::Test)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endfunction()

  mirovane_qtest(test_app_shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp)
  mirovane_qtest(test_app_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_test.cpp)
  mirovane_qtest(test_app_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp)
  mirovane_qtest(test_app_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp)
  mirovane_qtest(test_app_responsive SOURCES ${CMAKE_CURRENT_LIST_DIR}/responsive_test.cpp)
  mirovane_qtest(test_app_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp)
endif()
