# Update verification and installation against the tools an administrator
# would use by hand: minisign -V and tar xzf; and the installation's peak memory.
add_executable(update_install_bench ${CMAKE_CURRENT_LIST_DIR}/update_install_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/realistic_bundle.cpp)
target_link_libraries(update_install_bench PRIVATE lomis_core)
target_compile_definitions(update_install_bench PRIVATE LOMIS_RELEASE_TOOL="$<TARGET_FILE:lomis-release>")
add_dependencies(update_install_bench lomis-release)
