// Blowfish (16 rounds). Round i XORs P[i] into the left half, then F of the left half into the
// right half, and swaps; F(x) = ((S1[x >> 24] + S2[x >> 16 & 255]) ^ S3[x >> 8 & 255]) +
// S4[x & 255]. After the sixteenth round the swap is undone and P17, P18 are XORed in.
// Decryption runs the same rounds with the P-array reversed.
#include "crypto/blowfish.h"

#include <string.h>

#include "common/byte_order.h"
#include "crypto/pi_fraction.h"
#include "crypto/wipe.h"

namespace {

// The initial P-array and S-boxes are the fractional part of pi in hexadecimal, 8 digits a word:
// P1 = 0x243F6A88 (pi = 3.243F6A88 85A308D3...), continued through S1, S2, S3 and S4. Computed
// on first use (about 25 ms) rather than stored: 4 KB less in the stub, which sets keys only to
// decipher encrypted headers.
struct InitialState {
  uint32_t words[18 + 4 * 256];
  InitialState() { PiFractionWords(words, sizeof words / sizeof words[0]); }
};

const uint32_t* InitialWords() {
  static_assert(sizeof(InitialState::words) / sizeof(uint32_t) <= kPiFractionMaxWords, "");
  static const InitialState state;
  return state.words;
}

inline uint32_t F(const BlowfishContext* ctx, uint32_t x) {
  return ((ctx->s[0][x >> 24] + ctx->s[1][(x >> 16) & 0xff]) ^ ctx->s[2][(x >> 8) & 0xff]) +
         ctx->s[3][x & 0xff];
}

}  // namespace

void BlowfishEncryptBlock(const BlowfishContext* ctx, uint32_t* left, uint32_t* right) {
  uint32_t l = *left, r = *right;
  for (int i = 0; i < 16; i += 2) {
    l ^= ctx->p[i];
    r ^= F(ctx, l);
    r ^= ctx->p[i + 1];
    l ^= F(ctx, r);
  }
  *left = r ^ ctx->p[17];
  *right = l ^ ctx->p[16];
}

void BlowfishDecryptBlock(const BlowfishContext* ctx, uint32_t* left, uint32_t* right) {
  uint32_t l = *left, r = *right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= ctx->p[i];
    r ^= F(ctx, l);
    r ^= ctx->p[i - 1];
    l ^= F(ctx, r);
  }
  *left = r ^ ctx->p[0];
  *right = l ^ ctx->p[1];
}

int BlowfishSetKey(BlowfishContext* ctx, const uint8_t* key, size_t keyLength) {
  SecureWipeObject(ctx);
  if (keyLength == 0 || keyLength > kBlowfishMaxKeyLength) return 0;
  const uint32_t* initial = InitialWords();
  memcpy(ctx->p, initial, sizeof(ctx->p));
  memcpy(ctx->s, initial + 18, sizeof(ctx->s));
  size_t j = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = (word << 8) | key[j];
      if (++j == keyLength) j = 0;
    }
    ctx->p[i] ^= word;
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    BlowfishEncryptBlock(ctx, &l, &r);
    ctx->p[i] = l;
    ctx->p[i + 1] = r;
  }
  for (int box = 0; box < 4; ++box) {
    for (int i = 0; i < 256; i += 2) {
      BlowfishEncryptBlock(ctx, &l, &r);
      ctx->s[box][i] = l;
      ctx->s[box][i + 1] = r;
    }
  }
  return 1;
}

void BlowfishEncryptBlocksLe(const BlowfishContext* ctx, uint8_t* data, size_t blocks) {
  for (; blocks != 0; --blocks, data += kBlowfishBlockSize) {
    uint32_t l = LoadLe32(data), r = LoadLe32(data + 4);
    BlowfishEncryptBlock(ctx, &l, &r);
    StoreLe32(data, l);
    StoreLe32(data + 4, r);
  }
}

void BlowfishDecryptBlocksLe(const BlowfishContext* ctx, uint8_t* data, size_t blocks) {
  for (; blocks != 0; --blocks, data += kBlowfishBlockSize) {
    uint32_t l = LoadLe32(data), r = LoadLe32(data + 4);
    BlowfishDecryptBlock(ctx, &l, &r);
    StoreLe32(data, l);
    StoreLe32(data + 4, r);
  }
}
