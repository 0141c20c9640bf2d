# The macOS edition ships as LOMIS.app. Its Info.plist is rendered on every platform so that
# it is checked wherever the tests run; the bundle is assembled wherever the program is built.

# The program's file name in Contents/MacOS; the plist declares the same name, and a restart
# starts the file it declares.
set(LOMIS_MACOS_EXECUTABLE lomis)
set(LOMIS_MACOS_INFO_PLIST_TEMPLATE ${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in)
set(LOMIS_MACOS_INFO_PLIST ${CMAKE_BINARY_DIR}/packaging/macos/Info.plist)
set(LOMIS_MACOS_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/icon.icns)
set(LOMIS_MACOS_BUNDLE ${CMAKE_BINARY_DIR}/LOMIS.app)

# macOS accepts only dotted digits as a bundle version, so the bundle carries the version core
# of `version` without its pre-release or build suffix.
function(lomis_render_info_plist version output)
  if(NOT version MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)([-+].*)?$")
    message(FATAL_ERROR "lomis_render_info_plist: \"${version}\" has no version core X.Y.Z")
  endif()
  set(LOMIS_BUNDLE_VERSION ${CMAKE_MATCH_1})
  configure_file(${LOMIS_MACOS_INFO_PLIST_TEMPLATE} ${output} @ONLY)
endfunction()

lomis_render_info_plist(${LOMIS_VERSION} ${LOMIS_MACOS_INFO_PLIST})

# The program exists only in builds with a backend (not in the sanitizer build).
if(TARGET lomis)
  set(_contents ${LOMIS_MACOS_BUNDLE}/Contents)
  # source, place in Contents; one copy step each, so a change to one file copies only that file.
  set(_bundle_files
      "$<TARGET_FILE:lomis>" MacOS/${LOMIS_MACOS_EXECUTABLE}
      "${LOMIS_MACOS_INFO_PLIST}" Info.plist
      "${LOMIS_MACOS_ICON}" Resources/icon.icns)
  set(_bundle_outputs)
  while(_bundle_files)
    list(POP_FRONT _bundle_files _source _place)
    if(_source STREQUAL "$<TARGET_FILE:lomis>")
      set(_depends lomis)  # rebuilds of the program copy it again
    else()
      set(_depends ${_source})
    endif()
    get_filename_component(_directory ${_contents}/${_place} DIRECTORY)
    add_custom_command(
      OUTPUT ${_contents}/${_place}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_directory}
      # copy keeps the mode bits, so the program stays executable.
      COMMAND ${CMAKE_COMMAND} -E copy ${_source} ${_contents}/${_place}
      DEPENDS ${_depends}
      COMMENT "LOMIS.app: Contents/${_place}"
      VERBATIM)
    list(APPEND _bundle_outputs ${_contents}/${_place})
  endwhile()

  if(APPLE)
    add_custom_target(lomis_macos_bundle ALL DEPENDS ${_bundle_outputs})
    install(DIRECTORY ${LOMIS_MACOS_BUNDLE} DESTINATION Applications
            COMPONENT application USE_SOURCE_PERMISSIONS)
  else()
    add_custom_target(lomis_macos_bundle DEPENDS ${_bundle_outputs})
  endif()
endif()
