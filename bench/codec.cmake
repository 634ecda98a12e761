# codec_bench: our LZ coder against zlib, libdeflate, zstd and xz on the benchmark corpus.
find_library(ORX_ZLIB z)
find_library(ORX_LIBDEFLATE deflate)
find_library(ORX_ZSTD zstd)
find_library(ORX_LZMA lzma)
if(ORX_ZLIB AND ORX_LIBDEFLATE AND ORX_ZSTD AND ORX_LZMA)
  add_executable(codec_bench ${CMAKE_CURRENT_SOURCE_DIR}/codec_bench.cpp
                 ${CMAKE_SOURCE_DIR}/tests/codec/codec_test_support.cpp)
  target_link_libraries(codec_bench PRIVATE orx_writer orx_codec orx_archive
                        ${ORX_ZLIB} ${ORX_LIBDEFLATE} ${ORX_ZSTD} ${ORX_LZMA})
else()
  message(STATUS "codec_bench skipped: needs zlib, libdeflate, zstd and liblzma development files")
endif()
