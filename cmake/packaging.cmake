# The Debian packages: `cmake --build build --target package` makes two .debs
# from one build, one per install component:
#
#   qelctl  the command-line tool, its man page, the udev rule, shell
#           completion and the JSON Schema of its configuration document; no
#           wx library among its dependencies, so it installs on a server;
#   qel     the desktop application, its desktop entry, MIME type, icons and man page;
#           it depends on qelctl of the same version for the udev rule.
#
# Each package's library dependencies come from its own binaries
# (dpkg-shlibdeps).

include(GNUInstallDirs)
find_program(QEL_GZIP gzip REQUIRED)

set(QEL_PACKAGES qelctl)
if(QEL_BUILD_GUI)
  list(APPEND QEL_PACKAGES qel)
endif()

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
endforeach()
list(APPEND QEL_COMPRESSED ${QEL_PACKAGE_DOCS}/changelog.gz)
add_custom_command(
  OUTPUT ${QEL_PACKAGE_DOCS}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGE_DOCS}
  COMMAND ${QEL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/resources/debian/changelog > ${QEL_PACKAGE_DOCS}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog
  VERBATIM)
add_custom_target(qel_package_docs ALL DEPENDS ${QEL_COMPRESSED})

# Each package carries its man page, the changelog and the copyright file.
foreach(package ${QEL_PACKAGES})
  install(FILES ${QEL_PACKAGE_DOCS}/${package}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${package})
  install(FILES ${QEL_PACKAGE_DOCS}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VENDOR "Qel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qel developers <qel@qel-zolt.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QEL_PACKAGES})
set(CPACK_COMPONENTS_GROUPING IGNORE)
# qel needs qelctl of its own version: "qelctl (= VERSION)".
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_QEL_DEPENDS qelctl)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://qel-zolt.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_QELCTL_PACKAGE_NAME qelctl)
set(CPACK_DEBIAN_QELCTL_DESCRIPTION
    "command-line tool for the Qel Zolt USB device\n\
qelctl configures the Qel Zolt, a small USB HID device that plays audio\n\
clips and light effects, drives two motor outputs and reacts to infrared\n\
remotes, Bluetooth and its own power-on. It lists the connected Zolts, reads\n\
and writes their configuration and files, keeps a configuration as JSON text,\n\
converts audio for the device and installs firmware, from a terminal or a\n\
script.\n\
.\n\
The package also holds the udev rule that lets the user at the seat open the\n\
device without root rights, shell completion for bash, zsh and fish, and the\n\
JSON Schema of the configuration document.")
# libcurl is loaded when the first update check starts, and libsox when the
# first audio conversion does, so the package tools do not see them among the
# linked libraries: both packages name them.
set(QEL_CURL_DEPENDS "libcurl4 (>= ${QEL_CURL_VERSION})")
set(QEL_SOX_DEPENDS "libsox3 (>= ${QEL_SOX_VERSION})")
set(CPACK_DEBIAN_QELCTL_PACKAGE_DEPENDS "${QEL_CURL_DEPENDS}, ${QEL_SOX_DEPENDS}")
set(CPACK_DEBIAN_QELCTL_PACKAGE_RECOMMENDS "libsox-fmt-all")
set(CPACK_DEBIAN_QELCTL_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/resources/debian/qelctl/postinst ${PROJECT_SOURCE_DIR}/resources/debian/qelctl/postrm)

set(CPACK_DEBIAN_QEL_PACKAGE_NAME qel)
set(CPACK_DEBIAN_QEL_DESCRIPTION
    "desktop application for the Qel Zolt USB device\n\
Qel configures the Qel Zolt, a small USB HID device that plays audio clips\n\
and light effects, drives two motor outputs and reacts to infrared remotes,\n\
Bluetooth and its own power-on. Its window edits the actions of every remote\n\
event, the device's files and settings and the motor speed curves, saves them\n\
to the device, imports and exports whole configurations and installs\n\
firmware.\n\
.\n\
The command-line tool qelctl and the udev rule come in the package qelctl.")
set(CPACK_DEBIAN_QEL_PACKAGE_DEPENDS "${QEL_CURL_DEPENDS}, ${QEL_SOX_DEPENDS}")
set(CPACK_DEBIAN_QEL_PACKAGE_RECOMMENDS "libsox-fmt-all")
include(CPack)
