# What the Debian package installs, and how CPack builds it (`make package`).
# Included from the top-level CMakeLists after the programs are defined.
set(VELMORA_APP_ID org.velmora.Velmora)
set(_pkg ${CMAKE_CURRENT_LIST_DIR})
set(_gen ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS ${VELMORA_PROGRAMS} RUNTIME DESTINATION bin)
# velmora-report hands slips, charts, PDFs and workbooks to this one, off the PATH.
install(TARGETS velmora-report-full RUNTIME DESTINATION libexec/velmora)
# Where the help menu finds it from /usr/bin: ../share/velmora.
install(FILES ${PROJECT_SOURCE_DIR}/src/resources/velguide.htm DESTINATION share/velmora)

install(FILES ${_pkg}/icons/velmora.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size IN LISTS VELMORA_ICON_SIZES)
  install(FILES ${CMAKE_BINARY_DIR}/icons/velmora-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME velmora.png)
endforeach()

install(FILES ${_pkg}/${VELMORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_pkg}/velmora-mime.xml DESTINATION share/mime/packages RENAME velmora.xml)
configure_file(${_pkg}/${VELMORA_APP_ID}.metainfo.xml.in ${_gen}/${VELMORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_gen}/${VELMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_pkg}/copyright DESTINATION share/doc/velmora)

# Man pages, compressed as Debian keeps them; every packaging/man/*.1 goes in.
file(GLOB VELMORA_MAN_PAGES CONFIGURE_DEPENDS ${_pkg}/man/*.1)
set(_man_gz)
foreach(page IN LISTS VELMORA_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${_gen}/man/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/man
    COMMAND gzip -9n -c ${page} > ${_gen}/man/${name}.gz
    DEPENDS ${page})
  list(APPEND _man_gz ${_gen}/man/${name}.gz)
endforeach()
add_custom_target(velmora_man_pages ALL DEPENDS ${_man_gz})
install(FILES ${_man_gz} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@velmora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grade book for school teachers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velmora keeps a class's students and their marks in one grade book file (.vmb).\n"
    "Teachers enter marks quickly with the papers in any order, compute averages,\n"
    "overall marks, totals and ranks, analyse each subject and class, total and\n"
    "subtotal reports over classes, and export the book to a spreadsheet.\n"
    "velmora-report makes the same reports from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text on screen, the help page in the browser, books known by the desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
