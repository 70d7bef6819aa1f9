# The bridge under load: tools/call against /health with wrk (Debian package) on loopback,
# over a month downloaded from the in-process stand-in.
add_executable(bridge_bench ${CMAKE_CURRENT_LIST_DIR}/bridge_bench.cpp)
target_link_libraries(bridge_bench PRIVATE tabrix_bridge tabrix_report_catalog tabrix_store tabrix_standin
                                           PkgConfig::HTTPLIB)
