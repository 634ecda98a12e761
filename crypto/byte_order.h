// Byte order of the crypto code. Every multi-byte value that a primitive reads from or writes to
// a byte string goes through these helpers, so the primitives themselves never depend on the
// host's byte order or on unaligned access. Compilers turn each helper into one load or store
// (plus a byte swap where needed).
#pragma once

#include <stdint.h>

inline uint16_t Load16Le(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Load32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t Load32Be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline uint64_t Load64Be(const uint8_t* p) {
  return (static_cast<uint64_t>(Load32Be(p)) << 32) | Load32Be(p + 4);
}

inline void Store16Le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Store32Le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void Store32Be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline void Store64Le(uint8_t* p, uint64_t v) {
  Store32Le(p, static_cast<uint32_t>(v));
  Store32Le(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void Store64Be(uint8_t* p, uint64_t v) {
  Store32Be(p, static_cast<uint32_t>(v >> 32));
  Store32Be(p + 4, static_cast<uint32_t>(v));
}

inline uint32_t Rotl32(uint32_t v, int n) { return (v << n) | (v >> ((32 - n) & 31)); }
inline uint32_t Rotr32(uint32_t v, int n) { return (v >> n) | (v << ((32 - n) & 31)); }
inline uint64_t Rotr64(uint64_t v, int n) { return (v >> n) | (v << ((64 - n) & 63)); }
