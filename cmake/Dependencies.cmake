# All third-party libraries come from Debian packages (scripts/setup.sh).
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core)
if(TABRIX_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Test Charts)
  # Qt Test hands every target that links it the absolute source and build folders (for
  # QFINDTESTDATA and QTEST_MAIN, which no test here uses): a flag that differs per checkout,
  # so no screen test could come from the compiler cache in a fresh clone.
  get_target_property(qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS ${qt_test_definitions})
endif()

# Debian ships cpp-httplib as a shared library with a declarations-only header.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The Excel writer (store/xlsx_writer.cpp); zlib for the zip members it rewrites and reads back.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_package(ZLIB REQUIRED)
