# sample_bench: the sample codec (method 5) against our LZ coder at -m5 (with and without
# multimedia blocks) and zstd -19 / xz -9 on PCM WAV files: sizes and decoding speed.
find_library(ORX_SAMPLE_ZSTD zstd)
find_library(ORX_SAMPLE_LZMA lzma)
if(ORX_SAMPLE_ZSTD AND ORX_SAMPLE_LZMA)
  add_executable(sample_bench ${CMAKE_CURRENT_SOURCE_DIR}/sample_bench.cpp
                 ${CMAKE_SOURCE_DIR}/tests/codec/codec_test_support.cpp)
  target_link_libraries(sample_bench PRIVATE orx_writer orx_codec orx_archive ${ORX_SAMPLE_ZSTD}
                        ${ORX_SAMPLE_LZMA})
else()
  message(STATUS "sample_bench skipped: needs zstd and liblzma development files")
endif()
