if(TARGET tabrix_report_store_profit AND TARGET tabrix_report_catalog)
  add_executable(store_profit_bench ${CMAKE_CURRENT_LIST_DIR}/store_profit_bench.cpp)
  target_link_libraries(store_profit_bench PRIVATE tabrix_report_store_profit tabrix_report_catalog)
endif()
