# crc32_bench: Crc32Update next to zlib's crc32.
find_package(ZLIB REQUIRED)
add_executable(crc32_bench ${CMAKE_CURRENT_SOURCE_DIR}/crc32_bench.cpp)
target_link_libraries(crc32_bench PRIVATE orx_archive ZLIB::ZLIB)
