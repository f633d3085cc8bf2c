# Installation and the Debian package.
#
#   cmake --install build/release --prefix /usr/local     (make install PREFIX=...)
#   cpack --config build/release/CPackConfig.cmake        (make package)
#
# The programs find what they ship relative to themselves: the client reads
# bin/../share/quilloras/resources, the reference server serves
# bin/../share/quilloras-content-server/catalogue unless told otherwise.
include(GNUInstallDirs)

foreach(program quilloras quilloras-cli quilloras-content-server)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quilloras/resources
  PATTERN desktop EXCLUDE)

get_property(QUILLORAS_INSTALL_CATALOGUE GLOBAL PROPERTY QUILLORAS_DEMO_CATALOGUE_DIR)
if(QUILLORAS_INSTALL_CATALOGUE)
  # Generated at build time beside the server; the stamp file is the build's own.
  install(DIRECTORY ${QUILLORAS_INSTALL_CATALOGUE}/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/quilloras-content-server/catalogue
    PATTERN .generated EXCLUDE)
endif()

set(QUILLORAS_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${QUILLORAS_DESKTOP_DIR}/quilloras.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLORAS_DESKTOP_DIR}/quilloras.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${QUILLORAS_DESKTOP_DIR}/quilloras-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME quilloras.png)
endforeach()

# Man pages and the package's documents, compressed as Debian wants them (gzip -9n: no name,
# no time stamp, so the same sources give the same bytes).
set(QUILLORAS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QUILLORAS_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
find_program(QUILLORAS_GZIP gzip REQUIRED)
set(QUILLORAS_COMPRESSED)
foreach(page quilloras quilloras-cli quilloras-content-server)
  configure_file(${QUILLORAS_PACKAGING_DIR}/man/${page}.1 ${QUILLORAS_PACKAGING_OUT}/man/${page}.1 @ONLY)
  list(APPEND QUILLORAS_COMPRESSED man/${page}.1)
endforeach()
configure_file(${QUILLORAS_PACKAGING_DIR}/changelog ${QUILLORAS_PACKAGING_OUT}/changelog COPYONLY)
list(APPEND QUILLORAS_COMPRESSED changelog)
set(QUILLORAS_COMPRESSED_OUTPUTS)
foreach(file ${QUILLORAS_COMPRESSED})
  add_custom_command(
    OUTPUT ${QUILLORAS_PACKAGING_OUT}/${file}.gz
    COMMAND ${QUILLORAS_GZIP} -9n -c ${QUILLORAS_PACKAGING_OUT}/${file} > ${QUILLORAS_PACKAGING_OUT}/${file}.gz
    DEPENDS ${QUILLORAS_PACKAGING_OUT}/${file}
    VERBATIM)
  list(APPEND QUILLORAS_COMPRESSED_OUTPUTS ${QUILLORAS_PACKAGING_OUT}/${file}.gz)
endforeach()
add_custom_target(quilloras_documents ALL DEPENDS ${QUILLORAS_COMPRESSED_OUTPUTS})

foreach(page quilloras quilloras-cli quilloras-content-server)
  install(FILES ${QUILLORAS_PACKAGING_OUT}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${QUILLORAS_PACKAGING_OUT}/changelog.gz ${QUILLORAS_PACKAGING_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quilloras)
install(FILES ${QUILLORAS_PACKAGING_DIR}/quilloras.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME org.quilloras.Quilloras.metainfo.xml)

# The server's systemd unit names the installed program, so it is written at install time,
# when the prefix is known (the package's /usr, or make install's PREFIX). Installed, never
# enabled.
install(CODE "
  set(QUILLORAS_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${QUILLORAS_PACKAGING_DIR}/quilloras-content-server.service.in\"
    \"${QUILLORAS_PACKAGING_OUT}/quilloras-content-server.service\" @ONLY)")
install(FILES ${QUILLORAS_PACKAGING_OUT}/quilloras-content-server.service
  DESTINATION lib/systemd/system)

# Debian package. Library dependencies come from dpkg-shlibdeps; the MIDI sound font is read at
# run time, so it is named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilloras)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quilloras")
set(QUILLORAS_PACKAGE_CONTACT "Quilloras developers <developers@quilloras.org>" CACHE STRING
  "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QUILLORAS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ringtone and wallpaper catalogue client, with a reference content server")
set(CPACK_PACKAGE_DESCRIPTION
  "Quilloras browses a server-driven catalogue of ringtones and wallpapers in a\n"
  "small portrait window: preview tones, record a voice tone, personalise\n"
  "wallpapers and send them to friends. The package also holds quilloras-cli, a\n"
  "protocol inspector, and quilloras-content-server, a reference content server\n"
  "with a demo catalogue.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The content server draws personal texts with the system fonts: DejaVu always, Noto for the
# scripts DejaVu lacks and for emoji.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, fonts-dejavu-core")
# The client's own translations are built into it; Qt's words in its standard dialogs come
# from Qt's translations package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
