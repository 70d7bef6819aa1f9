if(TARGET tabrix_report_category AND TARGET tabrix_gui_charts AND TARGET tabrix_report_catalog)
  add_executable(progress_bench ${CMAKE_CURRENT_LIST_DIR}/progress_bench.cpp)
  target_link_libraries(progress_bench PRIVATE tabrix_report_category tabrix_report_catalog tabrix_gui_charts)
endif()
