if(TARGET tabrix_report_item_flow AND TARGET tabrix_report_catalog)
  add_executable(purchasing_bench ${CMAKE_CURRENT_LIST_DIR}/purchasing_bench.cpp)
  target_link_libraries(purchasing_bench PRIVATE tabrix_report_item_flow tabrix_report_catalog)
endif()
