// RSA keys of the signing tools, and the files they live in.
//
// Public key file (NAME.pub, also the ORX_ROOT_KEY build setting): exactly 258 bytes, the
// RsaPublicKey layout the stub reads: u16 little-endian bit count of the modulus (1024), the
// modulus as 128 bytes big-endian, the public exponent as 128 bytes big-endian.
//
// Private key file (NAME.key): exactly 394 bytes: the 8 bytes "ORXRSAK1", the 258-byte public
// key as above, then the private exponent d as 128 bytes big-endian. Keep it secret.
//
// Certificate file (NAME.cert): exactly 384 bytes, the certificate field of the signature
// block as it is stored: three 128-byte RSA blocks made with the root's private key.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

constexpr size_t kPublicKeyFileSize = 258;
constexpr size_t kPrivateKeyFileSize = 394;
constexpr size_t kCertificateFileSize = 384;
constexpr char kPrivateKeyMagic[] = "ORXRSAK1";

struct RsaKeyPair {
  std::array<uint8_t, kPublicKeyFileSize> publicKey{};  // the stored RsaPublicKey
  std::array<uint8_t, 128> privateExponent{};
  ~RsaKeyPair();
};

// A fresh RSA-1024 key pair with public exponent 65537 (primes from OpenSSL's libcrypto).
RsaKeyPair GenerateKeyPair();

std::vector<uint8_t> ReadBinaryFile(const std::string& path);
// Writes bytes to path through a temporary file renamed into place (writer/output_file.h);
// private files are 0600 from their creation on.
void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes, bool secret);

// Reading and writing the files; errors throw std::runtime_error with the path.
RsaKeyPair ReadPrivateKeyFile(const std::string& path);
std::array<uint8_t, kPublicKeyFileSize> ReadPublicKeyFile(const std::string& path);
void WritePrivateKeyFile(const std::string& path, const RsaKeyPair& key);
void WritePublicKeyFile(const std::string& path, const std::array<uint8_t, kPublicKeyFileSize>& key);

// The private-key operation with PKCS#1 v1.5 block type 1 padding: 00 01 FF.. 00 data, raised
// to d mod n. data holds at most 117 bytes; the result is 128 bytes.
std::vector<uint8_t> RsaPrivateEncrypt(const RsaKeyPair& key, const uint8_t* data, size_t length);
