// Key generation with OpenSSL's libcrypto, which supplies the primes.
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "writer/key_files.h"

namespace {

// Pads with zeros on the left to exactly size bytes: 65537 fills only the last three of 128. A
// number that does not fit makes the call return -1.
void PutBig(const BIGNUM* n, uint8_t* out, size_t size) {
  if (BN_bn2binpad(n, out, (int)size) != (int)size) throw std::runtime_error("key number too large");
}

}  // namespace

RsaKeyPair GenerateKeyPair() {
  EVP_PKEY* pkey = EVP_RSA_gen(1024);
  if (!pkey) throw std::runtime_error("RSA key generation failed");
  // Null from the start, because the chain below stops at its first failure and BN_free accepts
  // null.
  BIGNUM *n = nullptr, *e = nullptr, *d = nullptr;
  bool ok = EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) &&
            EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e) &&
            EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d) && BN_num_bits(n) == 1024;
  RsaKeyPair key;
  if (ok) {
    // The bit count 1024 in little-endian order, bytes 00 04.
    key.publicKey[0] = 1024 & 0xFF;
    key.publicKey[1] = 1024 >> 8;
    PutBig(n, key.publicKey.data() + 2, 128);
    PutBig(e, key.publicKey.data() + 130, 128);
    PutBig(d, key.privateExponent.data(), 128);
  }
  BN_free(n);
  BN_free(e);
  // Clears the private exponent's memory before releasing it.
  BN_clear_free(d);
  EVP_PKEY_free(pkey);
  if (!ok) throw std::runtime_error("RSA key generation failed");
  return key;
}

