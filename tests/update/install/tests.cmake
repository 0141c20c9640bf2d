# Update verification, installation and the release tool: every
# tests/update/install/*_test.cpp joins one binary.
file(GLOB LOMIS_UPDATE_INSTALL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp
     ${CMAKE_CURRENT_LIST_DIR}/*_support.cpp)
if(LOMIS_UPDATE_INSTALL_TEST_SOURCES)
  add_executable(update_install_tests ${LOMIS_UPDATE_INSTALL_TEST_SOURCES})
  target_link_libraries(update_install_tests PRIVATE lomis_core GTest::gtest_main)
  target_include_directories(update_install_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(update_install_tests PRIVATE
    LOMIS_RELEASE_TOOL="$<TARGET_FILE:lomis-release>")
  add_dependencies(update_install_tests lomis-release)
  gtest_discover_tests(update_install_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
