# Update download from a local server against curl of the same URL.
find_package(OpenSSL REQUIRED)
add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp
                              ${PROJECT_SOURCE_DIR}/tests/update/check/loopback_server.cpp
                              ${PROJECT_SOURCE_DIR}/tests/update/check/test_files.cpp)
target_include_directories(download_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/update/check)
target_link_libraries(download_bench PRIVATE lomis_core OpenSSL::SSL)
