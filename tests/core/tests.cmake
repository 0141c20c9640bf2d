# Unit tests of the portable core on the headless platform.
file(GLOB LOMIS_CORE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(core_tests ${LOMIS_CORE_TEST_SOURCES})
target_link_libraries(core_tests PRIVATE lomis_headless GTest::gtest_main)

# A child process for the start-up failure paths: they end the process, so the tests
# run the program's start-up in a child and look at its status and standard error.
add_executable(startup_probe ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE lomis_headless)
target_compile_definitions(core_tests PRIVATE LOMIS_STARTUP_PROBE="$<TARGET_FILE:startup_probe>")
add_dependencies(core_tests startup_probe)

gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
