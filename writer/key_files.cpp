/*
 * Loads and stores the RSA key files and performs the private-key operation on one block. The key
 * readers take the whole file through ReadBinaryFile and check its size before touching any field;
 * the key writers go through WriteBinaryFile, which picks the file mode by whether the content is
 * secret. Buffers that held a private exponent are wiped once their content has been used.
 */
#include "writer/key_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "common/byte_order.h"
#include "crypto/rsa.h"
#include "crypto/wipe.h"
#include "writer/output_file.h"

// Runs for every copy of a key pair, temporaries included, so each one clears its own exponent.
RsaKeyPair::~RsaKeyPair() { SecureWipe(privateExponent.data(), privateExponent.size()); }

std::vector<uint8_t> ReadBinaryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes, bool secret) {
  // A secret file is 0600 whatever the umask and whatever the file it replaces allowed.
  WriteFileAtomically(path, bytes.data(), bytes.size(), secret ? 0600 : 0644, !secret);
}

RsaKeyPair ReadPrivateKeyFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBinaryFile(path);
  // The size is tested first, so the comparison has its 8 bytes to read. The magic's terminating
  // null is not part of the file.
  if (bytes.size() != kPrivateKeyFileSize || memcmp(bytes.data(), kPrivateKeyMagic, 8) != 0) {
    SecureWipe(bytes.data(), bytes.size());
    throw std::runtime_error(path + " is not a private key file (394 bytes beginning ORXRSAK1)");
  }
  RsaKeyPair key;
  memcpy(key.publicKey.data(), bytes.data() + 8, kPublicKeyFileSize);
  memcpy(key.privateExponent.data(), bytes.data() + 8 + kPublicKeyFileSize, 128);
  SecureWipe(bytes.data(), bytes.size());
  // The bit count is little-endian, so 00 04 is 0x0400 = 1024. When this throws, the destructor of
  // key wipes the exponent already copied.
  if (key.publicKey[0] != 0x00 || key.publicKey[1] != 0x04)
    throw std::runtime_error(path + " does not hold a 1024-bit key");
  return key;
}

std::array<uint8_t, kPublicKeyFileSize> ReadPublicKeyFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBinaryFile(path);
  if (bytes.size() != kPublicKeyFileSize)
    throw std::runtime_error(path + " is not a public key file (258 bytes)");
  uint32_t bits = LoadLe16(bytes.data());
  // Shorter keys are accepted here, while ReadPrivateKeyFile takes 1024 bits only.
  if (bits == 0 || bits > 1024) throw std::runtime_error(path + " does not hold a key of 1 to 1024 bits");
  std::array<uint8_t, kPublicKeyFileSize> key;
  memcpy(key.data(), bytes.data(), key.size());
  return key;
}

void WritePrivateKeyFile(const std::string& path, const RsaKeyPair& key) {
  // 8 + 258 + 128 bytes make the 394 that ReadPrivateKeyFile demands, in the order it reads them.
  std::vector<uint8_t> bytes(kPrivateKeyMagic, kPrivateKeyMagic + 8);
  bytes.insert(bytes.end(), key.publicKey.begin(), key.publicKey.end());
  bytes.insert(bytes.end(), key.privateExponent.begin(), key.privateExponent.end());
  WriteBinaryFile(path, bytes, true);
  SecureWipe(bytes.data(), bytes.size());
}

void WritePublicKeyFile(const std::string& path, const std::array<uint8_t, kPublicKeyFileSize>& key) {
  WriteBinaryFile(path, std::vector<uint8_t>(key.begin(), key.end()), false);
}

std::vector<uint8_t> RsaPrivateEncrypt(const RsaKeyPair& key, const uint8_t* data, size_t length) {
  if (length > 128 - kRsaPaddingOverhead) throw std::runtime_error("RSA block data too long");
  uint8_t block[128];
  memset(block, 0xFF, sizeof block);
  // The leading zero byte keeps the block, read as a big-endian number, below a 1024-bit modulus.
  block[0] = 0;
  block[1] = 1;
  // For 20 bytes of data the separator lands at index 107, the data fills 108 to 127, and FF stays
  // in 2 to 106.
  block[128 - length - 1] = 0;
  if (length) memcpy(block + 128 - length, data, length);
  // c^d mod n is the public operation with d in the exponent's place.
  RsaPublicKey priv;
  RsaPublicKeyFromBytes(&priv, key.publicKey.data());
  // Must follow the load above, which fills the structure from the public key and would otherwise
  // overwrite d.
  memcpy(priv.exponent, key.privateExponent.data(), 128);
  std::vector<uint8_t> out(128);
  size_t outLength = 0;
  int r = RsaPublicBlock(out.data(), &outLength, block, sizeof block, &priv);
  // Wiped before the result is checked, so a failed operation clears them too.
  SecureWipeObject(&priv);
  SecureWipe(block, sizeof block);
  if (r != 0 || outLength != 128) throw std::runtime_error("the RSA private operation failed");
  return out;
}
