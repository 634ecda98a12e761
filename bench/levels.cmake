# level_bench: our compression levels next to gzip -6/-9, each stream checked by the decoder.
add_executable(level_bench ${CMAKE_CURRENT_SOURCE_DIR}/level_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/codec/codec_test_support.cpp)
target_link_libraries(level_bench PRIVATE orx_writer orx_codec orx_archive)
