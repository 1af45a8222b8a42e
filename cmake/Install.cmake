# What `cmake --install` puts where (GNUInstallDirs), and the .deb CPack makes of it. The program
# tells an installed copy from a portable one by bin and share/korvalen lying as laid out here.
install(TARGETS korvalen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/assets/test3.mpg)
  install(FILES assets/test3.mpg DESTINATION ${CMAKE_INSTALL_DATADIR}/korvalen)
endif()
# The desktop entry names the installed executable by its full path: KDE Plasma grants the window
# list the entry declares only to the program whose executable is that path.
install(CODE "
  set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/org.korvalen.Korvalen.desktop\")
  file(READ \"${PROJECT_SOURCE_DIR}/packaging/org.korvalen.Korvalen.desktop\" entry)
  string(REGEX REPLACE \"\nExec=korvalen\" \"\nExec=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvalen\" entry \"\${entry}\")
  message(STATUS \"Installing: \${target}\")
  file(WRITE \"\${target}\" \"\${entry}\")
  file(CHMOD \"\${target}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
install(FILES packaging/org.korvalen.Korvalen.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The man page and the changelog go compressed, as a distribution ships them (gzip -n: no name or
# time inside, so the package is the same from one build to the next).
set(korvalen_docdir ${CMAKE_INSTALL_DATADIR}/doc/korvalen)
function(korvalen_install_gzipped source destination)
  install(CODE "
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    get_filename_component(folder \"\${target}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    message(STATUS \"Installing: \${target}\")
    execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/${source}\" OUTPUT_FILE \"\${target}\"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD \"\${target}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
endfunction()
korvalen_install_gzipped(packaging/korvalen.1 ${CMAKE_INSTALL_MANDIR}/man1/korvalen.1.gz)
korvalen_install_gzipped(packaging/changelog ${korvalen_docdir}/changelog.gz)
install(FILES packaging/copyright DESTINATION ${korvalen_docdir})
foreach(size 16 24 32 48 64 128 256)
  install(FILES assets/icons/${size}x${size}/korvalen.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES assets/korvalen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalen)
set(CPACK_PACKAGE_VENDOR "Korvalen developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check system files and watch start-up programs, behind a password")
# One line of the package's description is at most 80 characters wide.
set(CPACK_PACKAGE_DESCRIPTION "Korvalen checks the integrity of system files against recorded CRC-32
checksums, lists the programs registered to start automatically and the open
windows, behind a password gate.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project's own domain, the one its desktop and metainfo ids (org.korvalen) are named after.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvalen developers <maintainers@korvalen.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-liberation")
include(CPack)
