# The whole update (download, signature check, installation) from a server on
# 127.0.0.1 against curl + minisign -V + tar xzf + mv, and its peak memory.
add_executable(update_pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/update_pipeline_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/realistic_bundle.cpp)
target_link_libraries(update_pipeline_bench PRIVATE lomis_core)
