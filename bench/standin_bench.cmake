# Requests per second of the stand-in cloud service on loopback.
add_executable(standin_requests_bench ${CMAKE_CURRENT_LIST_DIR}/standin_requests_bench.cpp)
target_link_libraries(standin_requests_bench PRIVATE tabrix_standin PkgConfig::HTTPLIB)
