# Unit tests of the update check and the archive download, against a local HTTP and
# HTTPS release store run inside the tests.
find_package(OpenSSL REQUIRED)
file(GLOB LOMIS_UPDATE_CHECK_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(update_check_tests ${LOMIS_UPDATE_CHECK_TEST_SOURCES})
target_link_libraries(update_check_tests PRIVATE lomis_core lomis_headless OpenSSL::SSL GTest::gtest_main)
gtest_discover_tests(update_check_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
