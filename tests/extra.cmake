# The companion program, run for real and read back by an independent reader.
find_package(PkgConfig REQUIRED)
target_link_libraries(test_exchange PRIVATE PkgConfig::GSF)

add_executable(tabwell_book exchange/tabwell_book.cpp)
target_link_libraries(tabwell_book PRIVATE velmora_core)

# xlrd comes from the system's packages; a python3 earlier on the PATH may lack it.
find_program(_path_python python3 NO_CACHE)
set(VELMORA_XLRD_PYTHON "")
foreach(candidate ${_path_python} /usr/bin/python3)
  if(EXISTS ${candidate})
    execute_process(COMMAND ${candidate} -c "import xlrd" RESULT_VARIABLE _no_xlrd OUTPUT_QUIET ERROR_QUIET)
    if(_no_xlrd EQUAL 0)
      set(VELMORA_XLRD_PYTHON ${candidate})
      break()
    endif()
  endif()
endforeach()
if(NOT VELMORA_XLRD_PYTHON)
  message(WARNING "no python3 with xlrd (Debian package python3-xlrd): the tabwell_xlrd test will fail")
  set(VELMORA_XLRD_PYTHON python3)
endif()

add_test(NAME tabwell_xlrd
         COMMAND ${VELMORA_XLRD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/exchange/tabwell_xlrd.py
                 $<TARGET_FILE:tabwell> $<TARGET_FILE:tabwell_book> $<TARGET_FILE:velmora-sample>)
set_tests_properties(tabwell_xlrd PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}")

add_test(NAME velmora_report_exits
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/reports/report_exits.sh
                 $<TARGET_FILE:velmora-report> $<TARGET_FILE:velmora-sample>)
set_tests_properties(velmora_report_exits PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}")

# The bad-input catalogue runs the command-line programs it finds beside itself.
add_dependencies(test_catalogue velmora-report tabwell)
# Spreadsheet import: fixtures written with libxlsxwriter and the companion's writer.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
foreach(target test_import test_import_ui)
  target_sources(${target} PRIVATE import/ImportFixtures.cpp import/ImportFixtures.h)
  target_include_directories(${target} PRIVATE import)
  target_link_libraries(${target} PRIVATE PkgConfig::XLSXWRITER PkgConfig::GSF)
endforeach()
add_test(NAME velmora_import_exits
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/import/import_exits.sh
                 $<TARGET_FILE:velmora-import>)
set_tests_properties(velmora_import_exits PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}")

# Slips, charts and PDFs from velmora-report.
add_test(NAME velmora_report_outputs
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/outputs/report_outputs.sh
                 $<TARGET_FILE:velmora-report> $<TARGET_FILE:velmora-sample>)
set_tests_properties(velmora_report_outputs PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}")

# Crafted spreadsheets are read in a child held to 512 MB.
target_sources(test_import PRIVATE import/ZipFixtures.cpp import/ZipFixtures.h)
add_executable(import_read_limited import/read_limited.cpp)
target_link_libraries(import_read_limited PRIVATE velmora_core)
add_dependencies(test_import import_read_limited)
target_compile_definitions(test_import PRIVATE VELMORA_READ_LIMITED="$<TARGET_FILE:import_read_limited>")

# Every writer against a book locked by its password, the command-line ones too.
add_dependencies(test_app velmora-import velmora-report velmora-packet)
target_compile_definitions(test_app PRIVATE VELMORA_IMPORT="$<TARGET_FILE:velmora-import>"
                           VELMORA_REPORT="$<TARGET_FILE:velmora-report>" VELMORA_PACKET="$<TARGET_FILE:velmora-packet>")
# The same programs on an encrypted book, and the program that encrypts it.
add_dependencies(test_app velmora-protect)
target_compile_definitions(test_app PRIVATE VELMORA_PROTECT="$<TARGET_FILE:velmora-protect>")
