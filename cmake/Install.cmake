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
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quilloras/resources
  PATTERN desktop EXCLUDE)

get_property(QUILLORAS_INSTALL_CATALOGUE GLOBAL PROPERTY QUILLORAS_DEMO_CATALOGUE_DIR)
if(TARGET quilloras-content-server AND QUILLORAS_INSTALL_CATALOGUE)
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

# Debian package. Library dependencies come from dpkg-shlibdeps; the MIDI sound font is read at
# run time, so it is named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilloras)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quilloras")
set(CPACK_PACKAGE_CONTACT "Quilloras developers <quilloras@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ringtone and wallpaper catalogue client, with a reference content server")
set(CPACK_PACKAGE_DESCRIPTION
  "Quilloras browses a server-driven catalogue of ringtones and wallpapers in a small portrait\n"
  "window: preview tones, record a voice tone, personalise wallpapers and send them to friends.\n"
  "The package also holds quilloras-cli, a protocol inspector, and quilloras-content-server,\n"
  "a reference content server with a demo catalogue.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont")
set(CPACK_STRIP_FILES ON)
include(CPack)
