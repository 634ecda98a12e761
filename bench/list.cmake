# list_bench: listing archives of 25,000 to 100,000 entries, next to unzip -l on zip archives of
# the same files.
add_executable(list_bench ${CMAKE_CURRENT_SOURCE_DIR}/list_bench.cpp)
target_link_libraries(list_bench PRIVATE orx_writer orx_archive orx_codec orx_crypto orx_platform)
target_compile_definitions(list_bench PRIVATE ORX_BINARY_DIR="${CMAKE_BINARY_DIR}")
