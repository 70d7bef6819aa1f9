# The merged stock export of many stores (tabrix-cli) against curl fetching the same pages.
if(TARGET tabrix_report_stock_export AND TARGET tabrix-cli)
  add_executable(stock_export_bench ${CMAKE_CURRENT_LIST_DIR}/stock_export_bench.cpp)
  target_link_libraries(stock_export_bench PRIVATE tabrix_report_stock_export tabrix_standin PkgConfig::HTTPLIB)
  add_dependencies(stock_export_bench tabrix-cli)
endif()
