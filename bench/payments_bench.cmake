if(TARGET tabrix_report_payments AND TARGET tabrix_report_catalog)
  add_executable(payments_bench ${CMAKE_CURRENT_LIST_DIR}/payments_bench.cpp)
  target_link_libraries(payments_bench PRIVATE tabrix_report_payments tabrix_report_catalog)
endif()
