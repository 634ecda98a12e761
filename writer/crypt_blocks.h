// The writing side of the two archive ciphers.
//
// Entry data (FHF_ENCRYPTED): the packed bytes, padded with zeros to whole 16-byte units, each
// unit enciphered by itself with AES-128 (ECB), key = MD5 of the entry password. The units count
// from the entry's first packed byte; a split entry's bytes are one stream across its volumes,
// so the reader's runs of 16384 and 16352 bytes stay aligned to them.
//
// Block headers (MHF_HEADERS_ENCRYPTED): every block after the main header is stored as a u16
// length L and L bytes: the header padded with zeros to whole 8-byte blocks and enciphered with
// Blowfish (ECB, little-endian halves), key = MD5 of the header password; each header by itself.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Pads packed to a multiple of 16 and enciphers it in place.
void EncryptEntryBytes(std::vector<uint8_t>& packed, const std::string& password);
// The padded size of n packed bytes.
inline uint64_t EncryptedEntrySize(uint64_t n) { return (n + 15) / 16 * 16; }

// The stored form of one plain block header: u16 L, then L enciphered bytes.
std::vector<uint8_t> EncipherHeader(const std::vector<uint8_t>& header, const std::string& password);
// The plain bytes of L stored bytes (L rounded up to 8 is deciphered; the result has L bytes).
std::vector<uint8_t> DecipherHeader(const uint8_t* stored, size_t length, const std::string& password);

// Overwrites a string that held a password before it is released.
void WipeString(std::string& s);
