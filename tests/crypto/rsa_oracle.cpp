/*
 * Wraps an OpenSSL RSA key pair so that tests can make input for the public-key code and compare
 * results with it. The constructor generates the pair and the object owns it until its destructor;
 * the other methods only read it. PublicKey passes the bytes of StoredForm through
 * RsaPublicKeyFromBytes, so the key a test gets has been parsed from the stored layout. The two
 * signing methods throw unless OpenSSL returns a whole modulus-sized block.
 */
#include "tests/crypto/rsa_oracle.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <stdexcept>

OracleKey::OracleKey(int bits, unsigned long e) : rsa_(RSA_new()) {
  BIGNUM* exponent = BN_new();
  BN_set_word(exponent, e);
  if (RSA_generate_key_ex(rsa_, bits, exponent, nullptr) != 1) {
    throw std::runtime_error("RSA_generate_key_ex failed");
  }
  BN_free(exponent);
}

OracleKey::~OracleKey() { RSA_free(rsa_); }

size_t OracleKey::ModulusBytes() const { return static_cast<size_t>(RSA_size(rsa_)); }

Bytes OracleKey::Modulus() const {
  const BIGNUM *n = nullptr, *e = nullptr;
  RSA_get0_key(rsa_, &n, &e, nullptr);
  Bytes out(ModulusBytes());
  BN_bn2binpad(n, out.data(), static_cast<int>(out.size()));
  return out;
}

Bytes OracleKey::StoredForm() const {
  const BIGNUM *n = nullptr, *e = nullptr;
  RSA_get0_key(rsa_, &n, &e, nullptr);
  Bytes out(kRsaPublicKeySize, 0);
  const int bits = BN_num_bits(n);
  out[0] = static_cast<uint8_t>(bits);
  out[1] = static_cast<uint8_t>(bits >> 8);
  // Both numbers are right-aligned in 128 bytes with zeros in front, so 65537 fills just the last
  // three bytes of its field.
  BN_bn2binpad(n, out.data() + 2, 128);
  BN_bn2binpad(e, out.data() + 130, 128);
  return out;
}

RsaPublicKey OracleKey::PublicKey() const {
  RsaPublicKey key;
  const Bytes stored = StoredForm();
  RsaPublicKeyFromBytes(&key, stored.data());
  return key;
}

Bytes OracleKey::SignPkcs1(const Bytes& data) const {
  Bytes out(ModulusBytes());
  const int n = RSA_private_encrypt(static_cast<int>(data.size()), data.data(), out.data(), rsa_,
                                    RSA_PKCS1_PADDING);
  if (n != static_cast<int>(out.size())) throw std::runtime_error("RSA_private_encrypt failed");
  return out;
}

Bytes OracleKey::PrivateRaw(const Bytes& block) const {
  Bytes out(ModulusBytes());
  const int n = RSA_private_encrypt(static_cast<int>(block.size()), block.data(), out.data(),
                                    rsa_, RSA_NO_PADDING);
  if (n != static_cast<int>(out.size())) throw std::runtime_error("raw RSA failed");
  return out;
}
