# Start-up benchmark: the program against a minimal GTK 4 + WebKitGTK program, on Xvfb.
# Run it with the target run_startup_bench.
if(NOT LOMIS_WITH_GTK)
  return()
endif()

add_executable(minimal_webview ${CMAKE_CURRENT_LIST_DIR}/minimal_webview.cpp)
target_link_libraries(minimal_webview PRIVATE PkgConfig::GTK4 PkgConfig::WEBKIT)

add_executable(startup_lomis_app ${CMAKE_CURRENT_LIST_DIR}/startup_lomis_app.cpp)
target_link_libraries(startup_lomis_app PRIVATE lomis_gtk)

add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
                             ${PROJECT_SOURCE_DIR}/tests/e2e/support/loopback_http_server.cpp)
target_include_directories(startup_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e/support)
target_link_libraries(startup_bench PRIVATE lomis_base Threads::Threads)
target_compile_definitions(startup_bench PRIVATE LOMIS_BENCH_PROGRAM="$<TARGET_FILE:startup_lomis_app>"
                                                 LOMIS_BENCH_BASELINE="$<TARGET_FILE:minimal_webview>")
add_dependencies(startup_bench startup_lomis_app minimal_webview)

add_custom_target(run_startup_bench
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/startup_bench.sh $<TARGET_FILE:startup_bench>
  DEPENDS startup_bench
  USES_TERMINAL)
