#include "shell/stub_marker.h"

#include "archive/root_key.h"

#ifndef ORX_REQUIRE_SIGNATURE
#define ORX_REQUIRE_SIGNATURE 0
#endif
// Set for the libraries the stubs link: 1 Windows, 2 Linux; the tool's build has none.
#ifndef ORX_STUB_KIND
#define ORX_STUB_KIND 0
#endif

namespace {

const StubMarker kMarker = {
    {'O', 'R', 'X', '-', 'S', 'T', 'U', 'B'},
    ORX_STUB_KIND,
    kStubRevision,
    ORX_REQUIRE_SIGNATURE ? kStubFlagSignedOnly : 0,
    0,
    {ORX_ROOT_KEY_FINGERPRINT_BYTES}};

}  // namespace

bool StubOpensOnlySigned() {
  // Read through a volatile view: the flag comes from the block itself, which keeps the block in
  // the program.
  return (*(const volatile uint8_t*)&kMarker.flags & kStubFlagSignedOnly) != 0;
}
