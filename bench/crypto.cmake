# crypto_bench: our AES-128 decryption and hashes next to OpenSSL's (EVP) and coreutils' sums.
find_package(OpenSSL QUIET)
if(OpenSSL_FOUND)
  add_executable(crypto_bench ${CMAKE_CURRENT_SOURCE_DIR}/crypto_bench.cpp)
  target_link_libraries(crypto_bench PRIVATE orx_crypto OpenSSL::Crypto)
else()
  message(STATUS "crypto_bench skipped: needs OpenSSL's libcrypto development files")
endif()
