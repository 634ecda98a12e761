/*
 * Turns plain packed data and block headers into their enciphered form, and headers back again.
 * Each call derives its key from the password into a context on the stack and wipes that context
 * after use, so calls share no state.
 */
#include "writer/crypt_blocks.h"

#include <stdexcept>

#include "crypto/entry_cipher.h"
#include "crypto/header_cipher.h"
#include "crypto/wipe.h"

void EncryptEntryBytes(std::vector<uint8_t>& packed, const std::string& password) {
  // The vector grows to the padded size, so the caller must take the packed size after this call:
  // 17 bytes become 32.
  packed.resize(EncryptedEntrySize(packed.size()), 0);
  if (packed.empty()) return;
  RijndaelContext ctx;
  if (!DeriveEntryEncryptionKey((const uint8_t*)password.data(), password.size(), &ctx))
    throw std::runtime_error("the entry cipher cannot be keyed");
  EncryptEntryData(packed.data(), packed.size(), &ctx);
  SecureWipeObject(&ctx);
}

std::vector<uint8_t> EncipherHeader(const std::vector<uint8_t>& header, const std::string& password) {
  size_t length = (header.size() + 7) / 8 * 8;
  // The length is stored in two bytes. A 13-byte header gives length 16 and an 18-byte result.
  if (length > 0xFFFF) throw std::runtime_error("a block header is too long to encipher");
  std::vector<uint8_t> out(2 + length, 0);
  out[0] = (uint8_t)length;
  out[1] = (uint8_t)(length >> 8);
  std::copy(header.begin(), header.end(), out.begin() + 2);
  BlowfishContext ctx;
  DeriveHeaderKey((const uint8_t*)password.data(), password.size(), &ctx);
  EncryptHeaderData(out.data() + 2, length, &ctx);
  SecureWipeObject(&ctx);
  return out;
}

std::vector<uint8_t> DecipherHeader(const uint8_t* stored, size_t length, const std::string& password) {
  std::vector<uint8_t> plain(stored, stored + length);
  // The cipher works on 8-byte blocks, so a length of 13 needs room for 16 bytes before the result
  // is cut back to 13.
  plain.resize((length + 7) / 8 * 8, 0);
  BlowfishContext ctx;
  DeriveHeaderKey((const uint8_t*)password.data(), password.size(), &ctx);
  DecryptHeaderData(plain.data(), length, &ctx);
  SecureWipeObject(&ctx);
  plain.resize(length);
  return plain;
}

void WipeString(std::string& s) {
  if (!s.empty()) SecureWipe(&s[0], s.size());
  s.clear();
}
