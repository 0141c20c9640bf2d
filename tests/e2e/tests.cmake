# End-to-end tests: the real GTK backend and web view on a private X display. Every test
# binary here runs through run_in_display.sh (Xvfb, openbox, a private session bus).
if(NOT LOMIS_WITH_GTK)
  return()
endif()

pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
set(LOMIS_E2E_DIR ${CMAKE_CURRENT_LIST_DIR})

file(GLOB LOMIS_E2E_SUPPORT_SOURCES CONFIGURE_DEPENDS ${LOMIS_E2E_DIR}/support/*.cpp)
add_library(lomis_e2e_support STATIC ${LOMIS_E2E_SUPPORT_SOURCES} ${LOMIS_E2E_DIR}/test_pages.cpp)
target_include_directories(lomis_e2e_support PUBLIC ${LOMIS_E2E_DIR}/support ${LOMIS_E2E_DIR})
target_link_libraries(lomis_e2e_support PUBLIC lomis_gtk GTest::gtest PkgConfig::X11 Threads::Threads)

function(lomis_add_e2e_tests target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${LOMIS_E2E_DIR}/run_in_display.sh)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS e2e TIMEOUT 180)
endfunction()

file(GLOB LOMIS_GTK_E2E_SOURCES CONFIGURE_DEPENDS ${LOMIS_E2E_DIR}/gtk_*_test.cpp)
add_executable(gtk_backend_e2e ${LOMIS_E2E_DIR}/gtk_backend_main.cpp ${LOMIS_GTK_E2E_SOURCES})
target_link_libraries(gtk_backend_e2e PRIVATE lomis_e2e_support)
lomis_add_e2e_tests(gtk_backend_e2e)

# The whole program on the GTK backend.
file(GLOB LOMIS_APP_E2E_SOURCES CONFIGURE_DEPENDS ${LOMIS_E2E_DIR}/app_*_test.cpp)
add_executable(app_e2e ${LOMIS_E2E_DIR}/app_main.cpp ${LOMIS_APP_E2E_SOURCES})
target_link_libraries(app_e2e PRIVATE lomis_e2e_support)
# Deep links reach the running program through a later start of the real program.
target_compile_definitions(app_e2e PRIVATE LOMIS_PROGRAM="$<TARGET_FILE:lomis>")
add_dependencies(app_e2e lomis)
lomis_add_e2e_tests(app_e2e)

# The program as the update tests install it into a scratch bundle and update it.
add_executable(update_e2e_program ${LOMIS_E2E_DIR}/update_program_main.cpp)
target_link_libraries(update_e2e_program PRIVATE lomis_e2e_support)
target_compile_definitions(app_e2e PRIVATE LOMIS_UPDATE_PROGRAM="$<TARGET_FILE:update_e2e_program>")
add_dependencies(app_e2e update_e2e_program)
