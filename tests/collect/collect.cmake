# The packets' tests write returned .xlsx packets with the import tests' writer,
# and look inside the ones made with the import tests' zip reader.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_sources(test_collect PRIVATE import/ImportFixtures.cpp import/ImportFixtures.h import/ZipFixtures.cpp
                                    import/ZipFixtures.h)
target_link_libraries(test_collect PRIVATE PkgConfig::XLSXWRITER PkgConfig::GSF)
