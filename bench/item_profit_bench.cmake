if(TARGET tabrix_report_item_profit AND TARGET tabrix_report_catalog)
  add_executable(item_profit_bench ${CMAKE_CURRENT_LIST_DIR}/item_profit_bench.cpp)
  target_link_libraries(item_profit_bench PRIVATE tabrix_report_item_profit tabrix_report_catalog)
endif()
