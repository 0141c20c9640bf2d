# The fast JSON text reader and writer against nlohmann's parse and dump, on the bridge's large bodies.
add_executable(json_text_bench ${CMAKE_CURRENT_LIST_DIR}/json_text_bench.cpp)
target_link_libraries(json_text_bench PRIVATE lomis_base)
