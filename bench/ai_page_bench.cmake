# The UI thread's longest hold while the AI analysis page downloads every report (offscreen).
if(TARGET tabrix_bridge_ui)
  add_executable(ai_page_bench ${CMAKE_CURRENT_LIST_DIR}/ai_page_bench.cpp)
  target_link_libraries(ai_page_bench PRIVATE tabrix_bridge_ui tabrix_gui tabrix_report_catalog tabrix_standin)
endif()
