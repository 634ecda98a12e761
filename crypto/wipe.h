// Overwriting key material. A plain memset of a buffer that is not read again is a dead store
// that the optimiser may drop; the empty asm statement below takes the buffer's address and
// claims to read memory, so the zeros must really be written before it.
#pragma once

#include <stddef.h>
#include <string.h>

inline void SecureWipe(void* data, size_t length) {
  if (length == 0) return;
  memset(data, 0, length);
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) p[i] = 0;
#endif
}

// Wipes one object (a context, a digest array, a number).
template <typename T>
inline void SecureWipeObject(T* object) {
  SecureWipe(object, sizeof(T));
}
