// Little- and big-endian loads and stores: the one definition that every subsystem uses.
// Archive headers, the packed streams, keys and digests are byte strings whose multi-byte
// fields have a fixed byte order; reading or writing them through these helpers keeps the code
// independent of the host's byte order and of unaligned access. On a little-endian host a
// fixed-size memcpy is one move (the compiler inlines it at every optimisation level, the size
// optimised stubs included), with a byte swap for the big-endian forms.
//
// Depends on nothing but the C library; every folder may include it.
#pragma once

#include <stdint.h>
#include <string.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define ORX_HOST_BIG_ENDIAN 1
#else
#define ORX_HOST_BIG_ENDIAN 0
#endif

inline uint16_t ByteSwap16(uint16_t v) { return (uint16_t)((v >> 8) | (v << 8)); }
inline uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

// The value in the host's order, from or to little-endian (and big-endian) order.
inline uint16_t HostLe16(uint16_t v) { return ORX_HOST_BIG_ENDIAN ? ByteSwap16(v) : v; }
inline uint16_t HostBe16(uint16_t v) { return ORX_HOST_BIG_ENDIAN ? v : ByteSwap16(v); }
inline uint32_t HostLe32(uint32_t v) { return ORX_HOST_BIG_ENDIAN ? ByteSwap32(v) : v; }
inline uint64_t HostLe64(uint64_t v) { return ORX_HOST_BIG_ENDIAN ? ByteSwap64(v) : v; }
inline uint32_t HostBe32(uint32_t v) { return ORX_HOST_BIG_ENDIAN ? v : ByteSwap32(v); }
inline uint64_t HostBe64(uint64_t v) { return ORX_HOST_BIG_ENDIAN ? v : ByteSwap64(v); }

inline uint16_t LoadLe16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return HostLe16(v);
}
inline uint32_t LoadLe32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return HostLe32(v);
}
inline uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return HostLe64(v);
}
inline uint16_t LoadBe16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return HostBe16(v);
}
inline uint32_t LoadBe32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return HostBe32(v);
}
inline uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return HostBe64(v);
}

inline void StoreLe16(uint8_t* p, uint16_t v) {
  v = HostLe16(v);
  memcpy(p, &v, 2);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  v = HostLe32(v);
  memcpy(p, &v, 4);
}
inline void StoreLe64(uint8_t* p, uint64_t v) {
  v = HostLe64(v);
  memcpy(p, &v, 8);
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  v = HostBe32(v);
  memcpy(p, &v, 4);
}
inline void StoreBe64(uint8_t* p, uint64_t v) {
  v = HostBe64(v);
  memcpy(p, &v, 8);
}
