if(TARGET tabrix_report_category)
  add_executable(category_bench ${CMAKE_CURRENT_LIST_DIR}/category_bench.cpp)
  target_link_libraries(category_bench PRIVATE tabrix_report_category tabrix_report_catalog)
endif()
