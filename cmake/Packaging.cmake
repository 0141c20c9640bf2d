# Installation and the Debian package.
#
# The program lives in a directory of its own, LOMIS_INSTALL_APP_DIR: an update replaces that
# directory whole and a restart starts the program found there again. The desktop entry, the
# icons and the AppStream metainfo go under the install prefix's data directory, where the
# desktop looks for them.

set(LOMIS_INSTALL_APP_DIR "/opt/lomis" CACHE PATH
    "The program's own directory, which an update replaces whole (absolute)")
# The path reaches the desktop entry's Exec line and the package's shell scripts unquoted, and
# an update and the package's removal delete the directory whole: it must be a plain absolute
# path of a folder that holds nothing but the program.
if(NOT LOMIS_INSTALL_APP_DIR MATCHES "^(/[A-Za-z0-9._+-]+)+$" OR LOMIS_INSTALL_APP_DIR MATCHES "/\\.\\.?(/|$)")
  lomis_fail(LOMIS_INSTALL_APP_DIR "must be an absolute path of letters, digits and . _ + - only")
endif()
get_filename_component(LOMIS_INSTALL_APP_PARENT "${LOMIS_INSTALL_APP_DIR}" DIRECTORY)
get_filename_component(LOMIS_INSTALL_APP_NAME "${LOMIS_INSTALL_APP_DIR}" NAME)
if(LOMIS_INSTALL_APP_PARENT STREQUAL "/")
  lomis_fail(LOMIS_INSTALL_APP_DIR "must be a folder of its own below a top-level folder, such as /opt/lomis")
endif()
set(LOMIS_PROGRAM_PATH "${LOMIS_INSTALL_APP_DIR}/lomis")

# The release date in the metainfo is the build's date (SOURCE_DATE_EPOCH, when set, fixes it).
string(TIMESTAMP LOMIS_RELEASE_DATE "%Y-%m-%d" UTC)

set(LOMIS_PACKAGING_SOURCE ${PROJECT_SOURCE_DIR}/packaging)
set(LOMIS_PACKAGING_OUTPUT ${CMAKE_BINARY_DIR}/packaging)
set(LOMIS_DESKTOP_FILE ${LOMIS_PACKAGING_OUTPUT}/com.lomis.desktop.desktop)
set(LOMIS_METAINFO_FILE ${LOMIS_PACKAGING_OUTPUT}/com.lomis.desktop.metainfo.xml)
configure_file(${LOMIS_PACKAGING_SOURCE}/com.lomis.desktop.desktop.in ${LOMIS_DESKTOP_FILE} @ONLY)
configure_file(${LOMIS_PACKAGING_SOURCE}/com.lomis.desktop.metainfo.xml.in ${LOMIS_METAINFO_FILE} @ONLY)

# macOS installs the program as LOMIS.app instead (MacBundle.cmake).
if(TARGET lomis AND NOT APPLE)
  install(TARGETS lomis RUNTIME DESTINATION ${LOMIS_INSTALL_APP_DIR} COMPONENT application)

  # The command-line name on the PATH; it points into the program's own directory.
  set(LOMIS_PROGRAM_LINK ${LOMIS_PACKAGING_OUTPUT}/lomis)
  file(CREATE_LINK ${LOMIS_PROGRAM_PATH} ${LOMIS_PROGRAM_LINK} SYMBOLIC)
  install(FILES ${LOMIS_PROGRAM_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT application)

  install(FILES ${LOMIS_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT application)
  install(FILES ${LOMIS_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT application)

  # Icon file -> the hicolor size folder it belongs in.
  set(LOMIS_HICOLOR_ICONS
      "32x32.png=32x32"
      "128x128.png=128x128"
      "128x128@2x.png=256x256"
      "lomis-mark.svg=scalable")
  foreach(entry ${LOMIS_HICOLOR_ICONS})
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
    get_filename_component(extension "${CMAKE_MATCH_1}" LAST_EXT)
    install(FILES ${LOMIS_PACKAGING_SOURCE}/icons/${CMAKE_MATCH_1}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${CMAKE_MATCH_2}/apps
            RENAME com.lomis.desktop${extension}
            COMPONENT application)
  endforeach()
endif()

# The Debian package holds the "application" component: the release tool stays with the
# release manager.
set(LOMIS_PACKAGE_PREFIX /usr)
set(LOMIS_DATA_DIR ${LOMIS_PACKAGE_PREFIX}/${CMAKE_INSTALL_DATADIR})
file(READ ${LOMIS_PACKAGING_SOURCE}/debian/refresh_databases.sh LOMIS_REFRESH_DATABASES)
string(CONFIGURE "${LOMIS_REFRESH_DATABASES}" LOMIS_REFRESH_DATABASES @ONLY)
set(LOMIS_DEBIAN_SCRIPTS ${LOMIS_PACKAGING_OUTPUT}/debian)
foreach(script postinst postrm)
  configure_file(${LOMIS_PACKAGING_SOURCE}/debian/${script}.in ${LOMIS_DEBIAN_SCRIPTS}/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# Semantic Versioning to Debian: a pre-release sorts before its release only after a "~".
string(REPLACE "-" "~" LOMIS_DEBIAN_VERSION "${LOMIS_VERSION}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lomis)
set(CPACK_PACKAGE_VENDOR "LOMIS")
set(CPACK_PACKAGE_CONTACT "LOMIS Desktop <desktop@lomis.example>")
set(CPACK_PACKAGE_VERSION "${LOMIS_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The LOMIS web application on the desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "LOMIS Desktop shows the LOMIS web application in native windows and tabs, with an application menu, updates that install themselves once their signature is proven, and lomis: links that open in the program.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${LOMIS_PACKAGE_PREFIX})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};application;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${LOMIS_DEBIAN_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec installs an update where the user may not write; xdg-open and gtk4-launch open links
# and files with the desktop's applications.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, xdg-utils, libgtk-4-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${LOMIS_DEBIAN_SCRIPTS}/postinst;${LOMIS_DEBIAN_SCRIPTS}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
