// The global constructors and destructors of the stub, run by the entry (start.cpp) in place
// of the MinGW start-up code. The linker gathers the constructors of every object between
// __CTOR_LIST__ and its terminating 0 (the first slot holds the count, or -1 when it was not
// counted), and the destructors likewise between __DTOR_LIST__ and 0. Constructors run last to
// first, as the start-up code runs them; the destructors run from the C runtime's exit list.
//
// The library version of __main does the same, but brings an initialised variable and unwind
// tables, which cost the stub two file sections of their own.
#include <stdint.h>
#include <stdlib.h>

typedef void (*GlobalFunction)();

extern "C" {

extern GlobalFunction __CTOR_LIST__[];
extern GlobalFunction __DTOR_LIST__[];

namespace {

void RunDestructors() {
  for (GlobalFunction* f = __DTOR_LIST__ + 1; *f; ++f) (*f)();
}

}  // namespace

void __main() {
  static bool done = false;
  if (done) return;
  done = true;
  intptr_t count = (intptr_t)__CTOR_LIST__[0];
  if (count == -1)
    for (count = 0; __CTOR_LIST__[count + 1]; ++count) {
    }
  for (intptr_t i = count; i >= 1; --i) __CTOR_LIST__[i]();
  atexit(RunDestructors);
}

}  // extern "C"
