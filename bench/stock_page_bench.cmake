# One stock page read and written as the export does: where a page's time goes.
if(TARGET tabrix_report_stock_export)
  add_executable(stock_page_bench ${CMAKE_CURRENT_LIST_DIR}/stock_page_bench.cpp)
  target_link_libraries(stock_page_bench PRIVATE tabrix_report_stock_export tabrix_standin)
endif()
