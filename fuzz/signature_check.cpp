// Fuzz target of the signature check: a signed archive whose blocks in front of the signature
// and whose signature block come from the input, listed by the reader so that the check runs.
// Whatever the bytes, the check must end with an error code or a valid signature, without
// reading outside its buffers.
//
// Input: byte 0 mode (bit 0: the headers are encrypted, password "fuzz"; bit 1: the signature
// block's type, size, format byte and CRC are put right, so that the fuzzer reaches the RSA
// fields), bytes 1-2 the length P of the bytes that follow the main header, those P bytes,
// then the signature block (with encrypted headers: up to 4200 bytes, enciphered, behind their
// stored length rounded up to whole 8-byte blocks).
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/block_format.h"
#include "crypto/header_cipher.h"
#include "crypto/signature.h"

#if defined(__clang__)
#define ORX_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define ORX_NO_VPTR_CHECK
#endif

namespace {

const char kPassword[] = "fuzz";

// Gives the password once; asked again (a header that fails its check), it cancels, as a
// person would in the end.
int AnswerPassword(uint32_t, const char* previous, char* buffer, const char*) {
  if (previous[0]) return 0;
  memcpy(buffer, kPassword, sizeof kPassword);
  return 1;
}

std::vector<uint8_t> MainHeader(uint16_t flags) {
  std::vector<uint8_t> h(25, 0);
  h[2] = 'R';
  h[3] = (uint8_t)flags;
  h[4] = (uint8_t)(flags >> 8);
  h[5] = 25;
  memcpy(h.data() + 7, "-orx-", 5);
  h[12] = 11;
  uint16_t c = HeaderCheckValue(h.data(), 25);
  h[0] = (uint8_t)c;
  h[1] = (uint8_t)(c >> 8);
  return h;
}

}  // namespace

extern "C" ORX_NO_VPTR_CHECK int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  bool encrypted = data[0] & 1, fixUp = data[0] & 2;
  size_t prefix = (size_t)(data[1] | data[2] << 8);
  if (prefix > size - 3) prefix = size - 3;
  const uint8_t* rest = data + 3 + prefix;
  size_t restSize = size - 3 - prefix;

  std::vector<uint8_t> file = MainHeader(MHF_SIGNED | (encrypted ? MHF_HEADERS_ENCRYPTED : 0));
  file.insert(file.end(), data + 3, data + 3 + prefix);
  std::vector<uint8_t> block(rest, rest + restSize);
  if (fixUp) {
    if (block.size() < kSignatureBlockSize) block.resize(kSignatureBlockSize, 0);
    block[2] = 'A';
    block[5] = (uint8_t)kSignatureBlockSize;
    block[6] = (uint8_t)(kSignatureBlockSize >> 8);
    block[7] = kSignatureFormat;
    uint16_t c = HeaderCheckValue(block.data(), kSignatureBlockSize);
    block[0] = (uint8_t)c;
    block[1] = (uint8_t)(c >> 8);
  }
  if (encrypted) {
    if (block.size() > 4200) block.resize(4200);
    size_t length = (block.size() + 7) / 8 * 8;
    block.resize(length, 0);
    BlowfishContext ctx;
    DeriveHeaderKey((const uint8_t*)kPassword, sizeof kPassword - 1, &ctx);
    EncryptHeaderData(block.data(), length, &ctx);
    file.push_back((uint8_t)length);
    file.push_back((uint8_t)(length >> 8));
  }
  file.insert(file.end(), block.begin(), block.end());

  static std::string path = "/tmp/orx-fuzz-signature-" + std::to_string(getpid()) + ".orx";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  std::string inner = path;
  for (char& c : inner)
    if (c == '/') c = '\\';

  static ArchiveReader reader;
  UiCallbacks cb;
  memset(&cb, 0, sizeof cb);
  cb.AskHeaderPassword.fn = AnswerPassword;
  reader.SetCallbacks(&cb);
  reader.OpenArchive(inner.c_str());
  if (!reader.GetError()) {
    ItemList* none = reader.CreateList(kListMasks);
    ItemList* entries = reader.CreateList(kListEntries);
    reader.AddMask(none, "/");
    ArchiveInfo info;
    reader.GetArchiveInfo(none, nullptr, nullptr, entries, &info);
    // A signature is valid only when the check ended without an error.
    if (info.signature.valid && reader.GetError()) __builtin_trap();
    reader.DestroyList(entries);
    reader.DestroyList(none);
  }
  reader.CloseArchive();
  return 0;
}
