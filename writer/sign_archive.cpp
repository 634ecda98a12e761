#include "writer/sign_archive.h"

#include <string.h>

#include <filesystem>
#include <stdexcept>

#include "archive/block_format.h"
#include "common/byte_order.h"
#include "archive/crc32.h"
#include "crypto/md5.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"
#include "crypto/signature.h"
#include "writer/archive_writer.h"
#include "writer/text_encoding.h"
#include "writer/crypt_blocks.h"

namespace {

// Where the archive's main header starts in the file: the first "-orx-" within 131072 bytes
// that forms a main header with a matching CRC.
size_t FindMainHeader(const std::vector<uint8_t>& file) {
  size_t n = std::min<size_t>(file.size(), kArchiveSearchLimit);
  for (size_t p = kOffMainMarker; p + kArchiveSearchTail <= n; p++) {
    if (memcmp(file.data() + p, kMainMarker, sizeof kMainMarker) != 0) continue;
    size_t start = p - kOffMainMarker;
    if (file[start + kOffType] != kBlockMain) continue;
    uint32_t size = LoadLe16(file.data() + start + kOffHeaderSize);
    if (size < kBlockHeaderSize || start + size > n) continue;
    if (HeaderCheckValue(file.data() + start, size) == LoadLe16(file.data() + start)) return start;
  }
  throw std::runtime_error("no archive found");
}

}  // namespace

bool ArchiveIsSigned(const std::vector<uint8_t>& bytes) {
  try {
    return (LoadLe16(bytes.data() + FindMainHeader(bytes) + kOffFlags) & MHF_SIGNED) != 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::vector<uint8_t> MakeCertificate(const RsaKeyPair& root,
                                     const std::array<uint8_t, kPublicKeyFileSize>& signerPublicKey,
                                     const std::string& name) {
  // The name is checked after conversion, because the limit counts stored bytes and one UTF-8
  // character may take several. A NUL inside would end the stored name early.
  std::string stored;
  if (!Utf8ToCp1252(name, &stored)) throw std::runtime_error("the name has characters code page 1252 cannot hold");
  if (stored.empty()) throw std::runtime_error("the signer needs a name");
  if (stored.find('\0') != std::string::npos) throw std::runtime_error("the name holds a NUL");
  if (stored.size() > kCertificateNameMax)
    throw std::runtime_error("the name is longer than " + std::to_string(kCertificateNameMax) + " bytes");
  std::vector<uint8_t> plain(signerPublicKey.begin(), signerPublicKey.end());
  plain.insert(plain.end(), stored.begin(), stored.end());
  plain.push_back(0);
  std::vector<uint8_t> out;
  // PKCS#1 type 1 padding takes at least 11 of 128 bytes, which leaves 117 per piece. A 10-byte
  // name gives 258 + 10 + 1 = 269 bytes, so the last piece has 35; the name limit keeps it at 117
  // or less.
  size_t pieces[3] = {117, 117, plain.size() - 234};
  size_t at = 0;
  for (size_t piece : pieces) {
    std::vector<uint8_t> block = RsaPrivateEncrypt(root, plain.data() + at, piece);
    out.insert(out.end(), block.begin(), block.end());
    at += piece;
  }
  return out;
}

// Names must match exactly, in lower case. The result is stored in the block's flags field and
// also selects the hash.
uint16_t ParseDigestKind(const std::string& name) {
  if (name == "sha512") return kDigestSha512;
  if (name == "sha256") return kDigestSha256;
  if (name == "md5") return kDigestMd5;
  throw std::runtime_error("digests are sha512, sha256 and md5, not " + name);
}

std::vector<uint8_t> BuildSignatureBlock(const SignOptions& options, const uint8_t* digest,
                                         size_t digestLength) {
  if (options.certificate.size() != kSignatureCertificateSize)
    throw std::runtime_error("a certificate has 384 bytes");
  uint8_t signedDigest[kSignedDigestSize] = {};
  memcpy(signedDigest, digest, digestLength);
  signedDigest[64] = (uint8_t)options.signedAtDos;
  signedDigest[65] = (uint8_t)(options.signedAtDos >> 8);
  signedDigest[66] = (uint8_t)(options.signedAtDos >> 16);
  signedDigest[67] = (uint8_t)(options.signedAtDos >> 24);
  std::vector<uint8_t> signature = RsaPrivateEncrypt(options.signer, signedDigest, sizeof signedDigest);
  std::vector<uint8_t> block(kSignatureBlockSize, 0);
  block[kOffType] = kSignatureBlockType;
  StoreLe16(block.data() + kOffFlags, options.digestKind);
  StoreLe16(block.data() + kOffHeaderSize, kSignatureBlockSize);
  block[7] = kSignatureFormat;
  memcpy(block.data() + kSignatureCertificateOffset, options.certificate.data(), kSignatureCertificateSize);
  memcpy(block.data() + kSignatureFieldOffset, signature.data(), kSignatureFieldSize);
  StoreLe16(block.data(), HeaderCheckValue(block.data(), kSignatureBlockSize));
  return block;
}

void SignArchiveFile(const std::string& path, const SignOptions& options) {
  std::vector<uint8_t> file = ReadBinaryFile(path);
  size_t start = FindMainHeader(file);
  uint8_t* main = file.data() + start;
  uint32_t mainFlags = LoadLe16(main + kOffFlags);
  uint32_t mainSize = LoadLe16(main + kOffHeaderSize);
  if (mainFlags & MHF_MULTIVOLUME) throw std::runtime_error("multi-volume archives cannot be signed");
  bool encrypted = (mainFlags & MHF_HEADERS_ENCRYPTED) != 0;
  if (encrypted && !options.headerPassword)
    throw std::runtime_error("the archive's headers are encrypted: the header password is needed");
  StoreLe16(main + kOffFlags, mainFlags | MHF_SIGNED);
  StoreLe16(main, HeaderCheckValue(main, mainSize));

  // Walk the blocks to the first signature or end block (or the end of the file).
  size_t pos = start + mainSize;
  auto readHeader = [&](size_t at, std::vector<uint8_t>* header) -> size_t {
    if (encrypted) {
      if (at + 2 > file.size()) throw std::runtime_error("the archive is cut short");
      size_t length = LoadLe16(file.data() + at);
      if (at + 2 + length > file.size()) throw std::runtime_error("the archive is cut short");
      *header = DecipherHeader(file.data() + at + 2, length, *options.headerPassword);
      uint32_t size = header->size() >= kBlockHeaderSize ? LoadLe16(header->data() + kOffHeaderSize) : 0;
      if (size < kBlockHeaderSize || size > header->size() ||
          HeaderCheckValue(header->data(), size) != LoadLe16(header->data()))
        throw std::runtime_error("wrong header password, or a damaged archive");
      return 2 + length;
    }
    if (at + kBlockHeaderSize > file.size()) throw std::runtime_error("the archive is cut short");
    size_t size = LoadLe16(file.data() + at + kOffHeaderSize);
    if (size < kBlockHeaderSize || at + size > file.size() ||
        HeaderCheckValue(file.data() + at, (uint32_t)size) != LoadLe16(file.data() + at))
      throw std::runtime_error("a damaged block header");
    header->assign(file.begin() + (long)at, file.begin() + (long)(at + size));
    return size;
  };
  // With a main comment, the comment block comes first.
  std::vector<uint8_t> h;
  if (mainFlags & MHF_COMMENT) pos += readHeader(pos, &h);
  while (pos < file.size()) {
    size_t disk = readHeader(pos, &h);
    uint8_t type = h[kOffType];
    uint32_t flags = LoadLe16(h.data() + kOffFlags);
    if (type == kSignatureBlockType || type == kBlockEnd) break;
    size_t next = pos + disk;
    uint64_t data = 0;
    if (type == kBlockFile) {
      bool large = flags & FHF_LARGE;
      data = LoadLe32(h.data() + kOffFilePackedLow);
      if (large) data |= (uint64_t)LoadLe32(h.data() + kOffFilePackedHigh) << 32;
    } else if (type == kBlockRecovery) {
      data = (LoadLe64(h.data() + kOffRecoveryCountB) * 256 + LoadLe64(h.data() + kOffRecoveryCountA)) * 2;
    }
    uint32_t entryFlags = flags;
    if (type != kBlockRecovery) {
      while (flags & FHF_EXTRA) {  // the extension chain
        next += readHeader(next, &h);
        flags = LoadLe16(h.data() + kOffFlags);
      }
    }
    if ((type == kBlockFile || type == kBlockDir) && (entryFlags & FHF_COMMENT))
      next += readHeader(next, &h);  // the entry's comment block
    if (data > file.size() - next) throw std::runtime_error("the archive is cut short");
    pos = next + (size_t)data;
  }
  file.resize(pos);

  // The digest covers every byte in front of the block's first stored byte.
  uint8_t digest[kSha512DigestSize];
  SignatureDigest hash;
  if (!SignatureDigestInit(&hash, options.digestKind)) throw std::runtime_error("unknown digest kind");
  SignatureDigestUpdate(&hash, file.data(), file.size());
  size_t digestLength = SignatureDigestFinal(&hash, digest);
  std::vector<uint8_t> block = BuildSignatureBlock(options, digest, digestLength);
  std::vector<uint8_t> end = BuildEndBlock();
  if (encrypted) {
    block = EncipherHeader(block, *options.headerPassword);
    end = EncipherHeader(end, *options.headerPassword);
  }
  file.insert(file.end(), block.begin(), block.end());
  file.insert(file.end(), end.begin(), end.end());
  WriteBinaryFile(path + ".signing", file, false);
  // A self-extractor stays executable: the new file takes the old one's permissions.
  std::error_code ec;
  std::filesystem::permissions(path + ".signing", std::filesystem::status(path, ec).permissions(), ec);
  if (rename((path + ".signing").c_str(), path.c_str()) != 0) {
    remove((path + ".signing").c_str());
    throw std::runtime_error("cannot replace " + path);
  }
}
