// Where a program's image ends in its file, read from its headers alone. A builder appends the
// payload there or later, so that is where the stub's payload search begins; resources added to
// a Windows program move the end with them.
//
//   PE:     the end of the section whose raw data ends last.
//   ELF64:  the furthest of the program header table, the section header table and the file
//           bytes of every segment.
//
// Both take the first n bytes of the file and return 0 when these hold no such headers (or
// headers that do not fit in them). Header-only: the stub and the builder must agree on it.
#pragma once

#include <stdint.h>
#include <string.h>

// Little-endian fields (the stubs and the builder run on little-endian machines only).
template <typename T>
inline T ImageField(const uint8_t* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The bytes read to find the end: the headers of our stubs take well under 1 KB.
constexpr uint32_t kImageHeadSize = 4096;

// 32-bit arithmetic throughout: all of it lies within the first n bytes, and a section end that
// does not fit in 32 bits is passed over.
inline uint32_t PeImageEnd(const uint8_t* head, uint32_t n) {
  if (n < 64 || ImageField<uint16_t>(head) != 0x5A4D) return 0;  // "MZ"
  uint32_t pe = ImageField<uint32_t>(head + 60);
  if (pe > n - 24 || ImageField<uint32_t>(head + pe) != 0x4550) return 0;  // "PE\0\0"
  uint32_t sections = ImageField<uint16_t>(head + pe + 6);
  uint32_t at = pe + 24 + ImageField<uint16_t>(head + pe + 20);
  if (at + 40 * sections > n) return 0;
  uint32_t end = 0;
  for (; sections; sections--, at += 40) {
    uint32_t raw = ImageField<uint32_t>(head + at + 16);
    uint32_t e = ImageField<uint32_t>(head + at + 20) + raw;
    if (raw && e >= raw && e > end) end = e;
  }
  return end;
}

inline uint64_t ElfImageEnd(const uint8_t* head, uint32_t n) {
  // 64-bit little-endian ELF only: the Linux stub is built for x86-64.
  if (n < 64 || ImageField<uint32_t>(head) != 0x464C457F || ImageField<uint16_t>(head + 4) != 0x0102) return 0;
  uint32_t phsize = ImageField<uint16_t>(head + 54), phnum = ImageField<uint16_t>(head + 56);
  uint32_t shnum = ImageField<uint16_t>(head + 60);
  uint64_t end = shnum ? ImageField<uint64_t>(head + 40) + (uint64_t)ImageField<uint16_t>(head + 58) * shnum : 0;
  const uint8_t* p = head + ImageField<uint64_t>(head + 32);
  if (phnum && (phsize < 40 || ImageField<uint64_t>(head + 32) + (uint64_t)phsize * phnum > n)) return 0;
  for (; phnum; phnum--, p += phsize) {
    uint64_t e = ImageField<uint64_t>(p + 8) + ImageField<uint64_t>(p + 32);  // offset + file size
    if (e > end) end = e;
  }
  return end;
}
