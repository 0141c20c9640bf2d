# Unit tests of src/config: every tests/config/*_test.cpp joins one binary.
file(GLOB LOMIS_CONFIG_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(config_tests ${LOMIS_CONFIG_TEST_SOURCES})
target_link_libraries(config_tests PRIVATE lomis_core lomis_headless GTest::gtest_main)

# The program a restart starts in the tests: it writes the arguments it got to a file.
add_executable(restart_probe ${CMAKE_CURRENT_LIST_DIR}/restart_probe.cpp)
target_compile_definitions(config_tests PRIVATE LOMIS_RESTART_PROBE="$<TARGET_FILE:restart_probe>")
add_dependencies(config_tests restart_probe)

gtest_discover_tests(config_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
