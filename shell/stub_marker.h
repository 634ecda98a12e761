// The identity block every stub carries, so that the builder can tell a stub from any other
// program and learn what it is before wrapping a payload around it.
//
//   offset 0   8 bytes  "ORX-STUB"
//          8   u8       kind: 1 Windows (dialogs), 2 Linux (terminal front end)
//          9   u8       revision of the payload and archive features the stub reads (1: the
//                       payload of shell/sfx_settings.h, methods 0-5, signatures)
//         10   u8       flags: bit 0, the stub opens only archives validly signed under its
//                       root key
//         11   u8       0
//         12   16 bytes the first 16 bytes of the SHA-256 of the 258-byte root key the stub
//                       trusts (the key file's bytes)
//
// The block is read-only data that the stub's own code reads (StubOpensOnlySigned), so no
// linker drops it; it occurs once in a stub. The tool's own build of the shell has kind 0.
#pragma once

#include <stdint.h>

constexpr char kStubMarkerMagic[8] = {'O', 'R', 'X', '-', 'S', 'T', 'U', 'B'};
constexpr uint32_t kStubMarkerSize = 28;
constexpr uint8_t kStubKindNone = 0;
constexpr uint8_t kStubKindWindows = 1;
constexpr uint8_t kStubKindLinux = 2;
constexpr uint8_t kStubRevision = 1;
constexpr uint8_t kStubFlagSignedOnly = 0x01;
constexpr uint32_t kRootKeyFingerprintSize = 16;

struct StubMarker {
  char magic[8];
  uint8_t kind;
  uint8_t revision;
  uint8_t flags;
  uint8_t reserved;
  uint8_t rootKeyFingerprint[kRootKeyFingerprintSize];
};
static_assert(sizeof(StubMarker) == kStubMarkerSize, "StubMarker is the stored layout");

// True when this stub was built to open only validly signed archives (read from the marker).
bool StubOpensOnlySigned();
