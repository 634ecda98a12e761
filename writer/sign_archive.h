// Signing archives: signer certificates and the signature block.
//
// A certificate binds a signer's public key to a name under a root key: the plaintext is the
// signer's 258-byte RsaPublicKey followed by the name (code page 1252) and a NUL, at most 351
// bytes (so the name has at most 92 characters), cut into three pieces of 117, 117 and the rest,
// each made into a 128-byte PKCS#1 type 1 block with the root's private key.
//
// The signature block (type 'A', 520 bytes) goes behind the last entry, in front of the end
// block: CRC, 'A', DigestKind (0 SHA-512, 1 SHA-256, 2 MD5), size 520, format 11, the 384-byte
// certificate, and one RSA block made with the signer's private key over 68 bytes: the digest
// of every byte of the file in front of the block (zero-padded to 64 bytes) and the signing
// time as a DosDateTime. Signing works on a finished file, so it serves plain archives and
// self-extractors alike (whose program and payload in front of the archive are covered too).
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "writer/key_files.h"

constexpr size_t kCertificateNameMax = 351 - 258 - 1;

// The 384-byte certificate of signerPublicKey under root; name is UTF-8 (stored in 1252).
std::vector<uint8_t> MakeCertificate(const RsaKeyPair& root,
                                     const std::array<uint8_t, kPublicKeyFileSize>& signerPublicKey,
                                     const std::string& name);

// "sha512", "sha256", "md5" -> 0, 1, 2; throws std::runtime_error for anything else.
uint16_t ParseDigestKind(const std::string& name);

struct SignOptions {
  RsaKeyPair signer;
  std::vector<uint8_t> certificate;  // 384 bytes
  uint16_t digestKind = 0;
  uint32_t signedAtDos = 0;          // local time of signing, MS-DOS format
  std::optional<std::string> headerPassword;  // for an archive with encrypted headers
};

// Signs the single-volume archive in the file at path (the archive may follow other bytes, as in
// a self-extractor): sets MHF_SIGNED in its main header, drops an earlier signature block and
// what follows it, and appends the new signature block and an end block. Throws on errors.
void SignArchiveFile(const std::string& path, const SignOptions& options);

// True when the archive in bytes (found as the reader finds it) has MHF_SIGNED.
bool ArchiveIsSigned(const std::vector<uint8_t>& bytes);

// The 520-byte block for the given digest of the signed bytes (exposed for tests).
std::vector<uint8_t> BuildSignatureBlock(const SignOptions& options, const uint8_t* digest,
                                         size_t digestLength);
