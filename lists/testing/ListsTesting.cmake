# The test databases shared by the list windows' test programs; defined once, by the first
# list folder that includes this file.
if(VELTRIX_TESTS AND NOT TARGET veltrix_lists_testing)
  find_package(SQLite3 REQUIRED)
  add_library(veltrix_lists_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/ListsTestDb.cpp)
  target_include_directories(veltrix_lists_testing PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(veltrix_lists_testing PUBLIC veltrix_platform_ado Qt6::Widgets PRIVATE SQLite::SQLite3)
endif()
