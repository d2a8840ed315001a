# The package's quick checks: the programs' command-line manners, the screenshot
# views, and the files the desktop reads. The full install on a fresh Debian is
# packaging/check-deb.sh (make check-deb).
set(_programs)
foreach(program IN LISTS VELMORA_PROGRAMS)
  list(APPEND _programs $<TARGET_FILE:${program}>)
endforeach()
add_test(NAME cli_manners
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cli_manners.sh ${PROJECT_VERSION}
                 ${PROJECT_SOURCE_DIR}/packaging/man ${_programs})
add_test(NAME screenshots
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/screenshots.sh
                 $<TARGET_FILE:velmora> $<TARGET_FILE:velmora-sample>)
add_test(NAME desktop_files
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/desktop_files.sh
                 ${PROJECT_SOURCE_DIR}/packaging/${VELMORA_APP_ID}.desktop
                 ${CMAKE_BINARY_DIR}/packaging/${VELMORA_APP_ID}.metainfo.xml
                 ${PROJECT_SOURCE_DIR}/packaging/velmora-mime.xml $<TARGET_FILE:velmora-sample>)
set_tests_properties(cli_manners screenshots desktop_files PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}")
