# `cpack` makes a Debian package of what `cmake --install` puts in place, installed under /usr.
# dpkg-shlibdeps works out Depends from the libraries the programs link.
set(CPACK_GENERATOR DEB)
# Debian wants every package's copyright and licence in /usr/share/doc/PACKAGE/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane Vantrel developers <vantrel@quorvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop analyser of web-server access logs")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvane Vantrel reads web-server access logs (combined or common log format)\n\
into visits and counts them per hour, day, week or 28-day month, shown as an\n\
animated bar chart or a list. vantrel-report runs the same commands without a\n\
window, for scripts and servers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The user-agent rules and the location database are data files the browser and country bases read.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "uap-core, libloc-database")
# The icon theme, the file type database and Wayland support are the desktop's, not the program's.
# vantrel-fleet fans out with GNU parallel over ssh.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "hicolor-icon-theme, shared-mime-info, qt6-wayland, parallel, openssh-client")
# postinst makes the refresh timer's user and folder (sysusers.d, tmpfiles.d) on installation.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/src/report/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
