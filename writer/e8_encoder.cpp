/*
 * Rewrites call displacements in an entry held whole in memory. DecoderOutputPieces first cuts the
 * entry as the decoder will, and E8Encode scans those pieces, undoing each new value to check it.
 * It stops at the first mismatch with earlier values already changed, so a caller that still needs
 * the original bytes must keep a copy.
 */
#include "writer/e8_encoder.h"

#include "common/byte_order.h"

std::vector<OutputPiece> DecoderOutputPieces(uint32_t startPosition, uint32_t windowSize,
                                             size_t n) {
  std::vector<OutputPiece> pieces;
  size_t at = 0;
  // Start 100, window 1000 and n 2500 give pieces of 900, 1000 and 600.
  size_t first = windowSize - (startPosition % windowSize);
  while (at < n) {
    size_t len = at == 0 ? first : windowSize;
    if (len > n - at) len = n - at;
    pieces.push_back({at, len});
    at += len;
  }
  return pieces;
}

bool E8Encode(uint8_t* buffer, size_t n, const std::vector<OutputPiece>& pieces) {
  const int64_t size = (int32_t)(uint32_t)n;  // the decoder compares with the low 32 bits, signed
  for (const OutputPiece& piece : pieces) {
    if (piece.length < 256) continue;
    uint8_t* b = buffer + piece.offset;
    for (size_t i = 0; i + 7 < piece.length; ++i) {
      if (b[i] != 0xE8) continue;
      int32_t x = (int32_t)LoadLe32(b + i + 1);
      const int64_t p = (int32_t)(uint32_t)(piece.offset + i);
      if (x != INT32_MIN && x != INT32_MAX) {
        int64_t a;
        // With size 1000 and p 100, x 50 becomes 150 and 950 becomes -50.
        if ((int64_t)x + p > 0 && (int64_t)x + p < size) a = x + p;
        else if ((int64_t)x > size - p && (int64_t)x < size) a = x - size;
        else a = x;
        // The decoder's view of a must give back x.
        int64_t back = a;
        if (a != INT32_MIN && a != INT32_MAX) {
          if (a > 0 && a < size) back = a - p;
          else if (a < 0 && -a < p) back = a + size;
        } else {
          back = a;
        }
        // There x 900 stays 900, which decodes to 800, so encoding fails.
        if (back != x || a < INT32_MIN || a > INT32_MAX) return false;
        StoreLe32(b + i + 1, (uint32_t)a);
      }
      i += 4;
    }
  }
  return true;
}
