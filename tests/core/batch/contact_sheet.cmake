mirovane_test(test_contact_sheet
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contact_sheet_test.cpp
  LIBS mv_contactsheet)
