# Unit tests of src/bridge: every tests/bridge/*_test.cpp joins one binary.
file(GLOB LOMIS_BRIDGE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(bridge_tests ${LOMIS_BRIDGE_TEST_SOURCES})
target_link_libraries(bridge_tests PRIVATE lomis_core lomis_headless GTest::gtest_main)
gtest_discover_tests(bridge_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
