// What orx sfx learns from a stub before it wraps a payload around it: the marker block every
// stub carries (shell/stub_marker.h), and whether a signer's certificate is made under the root
// key that marker names.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "shell/stub_marker.h"

struct StubIdentity {
  uint8_t kind = kStubKindNone;  // kStubKindWindows or kStubKindLinux
  uint8_t revision = 0;
  bool signedOnly = false;
  uint8_t rootKeyFingerprint[kRootKeyFingerprintSize] = {};
  bool trustsTestRoot = false;   // the published test key of tests/keys
  bool trustsOwnRoot = false;    // the root key this orx was built with
};

// The identity of the stub in bytes. Throws UsageError (naming path) when the file carries no
// marker, more than one, or one of a kind or revision this orx does not write for.
StubIdentity IdentifyStub(const std::vector<uint8_t>& bytes, const std::string& path);

// "9f86d081884c7d65..." of a fingerprint.
std::string FingerprintText(const uint8_t fingerprint[kRootKeyFingerprintSize]);

// Opens the 384-byte certificate with the root key the stub trusts and compares the key it
// certifies with signerPublicKey (258 bytes). Returns "" when it matches, else the reason.
// A stub whose root key this orx does not hold (neither its own nor the test key) cannot be
// checked: that is a reason too.
std::string CertificateMismatch(const StubIdentity& stub, const std::vector<uint8_t>& certificate,
                                const uint8_t* signerPublicKey);
