# Unit tests of src/base: every tests/base/*_test.cpp joins one binary.
file(GLOB LOMIS_BASE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(LOMIS_BASE_TEST_SOURCES)
  add_executable(base_tests ${LOMIS_BASE_TEST_SOURCES})
  target_link_libraries(base_tests PRIVATE lomis_base GTest::gtest_main)
  target_compile_definitions(base_tests PRIVATE LOMIS_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
  gtest_discover_tests(base_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
