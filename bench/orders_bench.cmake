if(TARGET tabrix_report_orders AND TARGET tabrix_report_catalog)
  add_executable(orders_bench ${CMAKE_CURRENT_LIST_DIR}/orders_bench.cpp)
  target_link_libraries(orders_bench PRIVATE tabrix_report_orders tabrix_report_catalog)
endif()
