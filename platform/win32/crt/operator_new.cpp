// The C++ allocation operators of the stub, on the C runtime's heap. The library's own versions
// report failure by throwing std::bad_alloc (the nothrow forms catch it again), which links the
// whole exception machinery, type information and a demangler into the program: some 170 KB
// for a stub that must stay below its payload (98304 bytes). The stub never throws; these keep
// the standard contracts without it: the nothrow forms return null, the plain forms end the
// program.
#include <new>
#include <stdlib.h>

namespace {

void* AllocateOrDie(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) abort();  // what an uncaught bad_alloc would do
  return p;
}

}  // namespace

void* operator new(size_t n) { return AllocateOrDie(n); }
void* operator new[](size_t n) { return AllocateOrDie(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
