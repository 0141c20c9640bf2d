# Tests of what ships: the macOS bundle's Info.plist and, where the program is built, the
# LOMIS.app assembled around it.
set(LOMIS_PACKAGING_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/info_plist_test.cpp)
if(TARGET lomis_macos_bundle)
  list(APPEND LOMIS_PACKAGING_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/macos_bundle_test.cpp)
endif()
add_executable(packaging_tests ${LOMIS_PACKAGING_TEST_SOURCES})
target_link_libraries(packaging_tests PRIVATE lomis_core GTest::gtest_main)

# The same template rendered for a version with a pre-release and a build suffix, which the
# bundle versions must leave out.
set(LOMIS_SUFFIXED_TEST_VERSION "1.5.0-beta.1+7")
set(LOMIS_SUFFIXED_TEST_PLIST ${CMAKE_CURRENT_BINARY_DIR}/packaging/Info-suffixed-version.plist)
lomis_render_info_plist(${LOMIS_SUFFIXED_TEST_VERSION} ${LOMIS_SUFFIXED_TEST_PLIST})

target_compile_definitions(packaging_tests PRIVATE
  LOMIS_TEST_INFO_PLIST="${LOMIS_MACOS_INFO_PLIST}"
  LOMIS_TEST_VERSION="${LOMIS_VERSION}"
  LOMIS_TEST_SUFFIXED_INFO_PLIST="${LOMIS_SUFFIXED_TEST_PLIST}"
  LOMIS_TEST_SUFFIXED_VERSION="${LOMIS_SUFFIXED_TEST_VERSION}")

if(TARGET lomis_macos_bundle)
  target_compile_definitions(packaging_tests PRIVATE
    LOMIS_TEST_BUNDLE="${LOMIS_MACOS_BUNDLE}"
    LOMIS_TEST_PROGRAM="$<TARGET_FILE:lomis>"
    LOMIS_TEST_ICON="${LOMIS_MACOS_ICON}")
  add_dependencies(packaging_tests lomis_macos_bundle)
endif()

gtest_discover_tests(packaging_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The shipped desktop entry (it declares the "lomis" scheme) and the AppStream metainfo must be
# ones the desktop and the software centres accept.
add_test(NAME desktop_file_validates COMMAND desktop-file-validate ${LOMIS_DESKTOP_FILE})
add_test(NAME metainfo_validates COMMAND appstreamcli validate --no-net --pedantic ${LOMIS_METAINFO_FILE})
set_tests_properties(desktop_file_validates metainfo_validates PROPERTIES LABELS unit)
