# What `cmake --install` puts where (GNUInstallDirs), and the .deb CPack makes of it. The program
# tells an installed copy from a portable one by bin and share/korvalen lying as laid out here.
install(TARGETS korvalen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/assets/test3.mpg)
  install(FILES assets/test3.mpg DESTINATION ${CMAKE_INSTALL_DATADIR}/korvalen)
endif()
install(FILES packaging/org.korvalen.Korvalen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.korvalen.Korvalen.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/korvalen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(size 16 24 32 48 64 128 256)
  install(FILES assets/icons/${size}x${size}/korvalen.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES assets/korvalen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalen)
set(CPACK_PACKAGE_VENDOR "Korvalen developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check system files and watch start-up programs, behind a password")
set(CPACK_PACKAGE_DESCRIPTION "Korvalen checks the integrity of system files against recorded CRC-32 \
checksums, lists the programs registered to start automatically and the open windows, behind a password gate.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvalen developers <korvalen@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-liberation")
include(CPack)
