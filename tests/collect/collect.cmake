# The packets' tests write returned .xlsx packets with the import tests' writer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_sources(test_collect PRIVATE import/ImportFixtures.cpp import/ImportFixtures.h)
target_link_libraries(test_collect PRIVATE PkgConfig::XLSXWRITER)
