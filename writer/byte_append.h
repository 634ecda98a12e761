// Little-endian fields appended to a growing byte string: how the writer builds headers,
// resources and other records field by field.
#pragma once

#include <stdint.h>

#include <vector>

#include "common/byte_order.h"

inline void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  StoreLe16(b, v);
  out.insert(out.end(), b, b + 2);
}
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  StoreLe32(b, v);
  out.insert(out.end(), b, b + 4);
}
inline void AppendLe64(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t b[8];
  StoreLe64(b, v);
  out.insert(out.end(), b, b + 8);
}
