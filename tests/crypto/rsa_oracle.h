// OpenSSL RSA keys for the tests: generating them, their stored 258-byte form, and the
// private-key operation (PKCS#1 v1.5 type 1 padding or raw) that signing uses.
#pragma once

#include <openssl/rsa.h>

#include "crypto/rsa.h"
#include "tests/crypto/test_support.h"

class OracleKey {
 public:
  // A fresh key of the given size with public exponent e.
  OracleKey(int bits, unsigned long e);
  ~OracleKey();
  OracleKey(const OracleKey&) = delete;
  OracleKey& operator=(const OracleKey&) = delete;

  // The stored form: u16 bits little-endian, 128-byte modulus, 128-byte exponent.
  Bytes StoredForm() const;
  RsaPublicKey PublicKey() const;
  size_t ModulusBytes() const;
  Bytes Modulus() const;  // ModulusBytes() big-endian bytes

  // Private-key operation with type 1 padding; data at most ModulusBytes() - 11 bytes.
  Bytes SignPkcs1(const Bytes& data) const;
  // Raw private-key operation on a block of exactly ModulusBytes() bytes below the modulus.
  Bytes PrivateRaw(const Bytes& block) const;

 private:
  RSA* rsa_;
};
