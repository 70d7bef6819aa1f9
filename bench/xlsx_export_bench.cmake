# A big workbook written whole, and the share of the pass that puts each figure's shortest digits in.
add_executable(xlsx_export_bench ${CMAKE_CURRENT_LIST_DIR}/xlsx_export_bench.cpp)
target_link_libraries(xlsx_export_bench PRIVATE tabrix_store)
