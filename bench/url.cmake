# URL parsing throughput against Node's URL class, over the URL test corpus.
add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp)
target_include_directories(url_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/base)
target_compile_definitions(url_bench PRIVATE LOMIS_URL_NODE_BENCH="${CMAKE_CURRENT_LIST_DIR}/url_node_bench.js")
target_link_libraries(url_bench PRIVATE lomis_base)
