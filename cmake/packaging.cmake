# The Debian package: `cmake --build build --target package` makes a .deb with
# qel, qelctl, the desktop entry, the icons, the man pages, the udev rule and
# the documents Debian asks for; its dependencies come from the binaries.

include(GNUInstallDirs)
find_program(QEL_GZIP gzip REQUIRED)

# Man pages and the Debian changelog go in compressed, as Debian wants them.
set(QEL_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
set(QEL_COMPRESSED)
foreach(page qel.1 qelctl.1)
  list(APPEND QEL_COMPRESSED ${QEL_PACKAGE_DOCS}/${page}.gz)
  add_custom_command(
    OUTPUT ${QEL_PACKAGE_DOCS}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGE_DOCS}
    COMMAND ${QEL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/resources/${page} > ${QEL_PACKAGE_DOCS}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/${page}
    VERBATIM)
  install(FILES ${QEL_PACKAGE_DOCS}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
list(APPEND QEL_COMPRESSED ${QEL_PACKAGE_DOCS}/changelog.gz)
add_custom_command(
  OUTPUT ${QEL_PACKAGE_DOCS}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGE_DOCS}
  COMMAND ${QEL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/resources/debian/changelog > ${QEL_PACKAGE_DOCS}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog
  VERBATIM)
add_custom_target(qel_package_docs ALL DEPENDS ${QEL_COMPRESSED})
install(FILES ${QEL_PACKAGE_DOCS}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VENDOR "Qel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qel developers <qel@qel-zolt.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tools for the Qel Zolt USB device")
set(CPACK_PACKAGE_DESCRIPTION
    "Qel configures the Qel Zolt, a small USB HID device that plays audio clips\n\
and light effects, drives two motor outputs and reacts to infrared remotes,\n\
Bluetooth and its own power-on. The package holds the desktop application qel\n\
and its command-line companion qelctl, and a udev rule that lets the user at\n\
the seat open the device without root rights.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsox-fmt-all")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
