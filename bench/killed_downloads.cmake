# SIGKILLed tabrix-cli downloads against the stand-in; tests/cli runs a handful in CI.
add_executable(killed_downloads ${CMAKE_CURRENT_LIST_DIR}/killed_downloads.cpp)
target_link_libraries(killed_downloads PRIVATE tabrix_standin tabrix_store)
add_dependencies(killed_downloads tabrix-cli)
