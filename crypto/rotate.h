// Bit rotations of the hash and cipher rounds. Compilers turn each into one rotate instruction.
#pragma once

#include <stdint.h>

inline uint32_t Rotl32(uint32_t v, int n) { return (v << n) | (v >> ((32 - n) & 31)); }
inline uint32_t Rotr32(uint32_t v, int n) { return (v >> n) | (v << ((32 - n) & 31)); }
inline uint64_t Rotr64(uint64_t v, int n) { return (v >> n) | (v << ((64 - n) & 63)); }
