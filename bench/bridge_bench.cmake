# Page bridge benchmark: calls through the bridge against bare custom-scheme fetches, in the
# same real web view and run, on Xvfb. Run it with the target run_bridge_bench.
if(NOT LOMIS_WITH_GTK OR NOT TARGET lomis_e2e_support)
  return()
endif()

add_executable(bridge_bench ${CMAKE_CURRENT_LIST_DIR}/bridge_bench.cpp)
target_link_libraries(bridge_bench PRIVATE lomis_e2e_support)

add_custom_target(run_bridge_bench
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/run_in_display.sh $<TARGET_FILE:bridge_bench>
  DEPENDS bridge_bench
  USES_TERMINAL)
