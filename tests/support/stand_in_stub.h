// A stand-in for a stub in self-extractors that are listed and tested but never run (a stub
// built with the sanitizers is too large to carry a payload): the first bytes of a Windows or
// Linux program and the marker block every stub carries, with this build's root key.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

#include "archive/root_key.h"
#include "shell/stub_marker.h"

inline std::string StandInStub(uint8_t kind, uint8_t flags = 0,
                               const uint8_t* fingerprint = kRootKeyFingerprint) {
  std::string bytes = kind == kStubKindWindows ? "MZ" + std::string(1000, '\0')
                                               : "\x7f" "ELF" + std::string(4000, '\0');
  StubMarker m;
  memcpy(m.magic, kStubMarkerMagic, sizeof m.magic);
  m.kind = kind;
  m.revision = kStubRevision;
  m.flags = flags;
  m.reserved = 0;
  memcpy(m.rootKeyFingerprint, fingerprint, sizeof m.rootKeyFingerprint);
  bytes.append((const char*)&m, sizeof m);
  return bytes + std::string(64, '\0');
}
