#include "cli/stub_identity.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "archive/root_key.h"
#include "cli/options.h"
#include "crypto/rsa.h"
#include "crypto/signature.h"

StubIdentity IdentifyStub(const std::vector<uint8_t>& bytes, const std::string& path) {
  const uint8_t* magic = (const uint8_t*)kStubMarkerMagic;
  auto at = std::search(bytes.begin(), bytes.end(), magic, magic + sizeof kStubMarkerMagic);
  if (at == bytes.end() || bytes.end() - at < (long)kStubMarkerSize)
    throw UsageError{path + " is not a stub of orx (it carries no stub marker): give --stub "
                     "win32, --stub linux or a stub file that orx's build made"};
  if (std::search(at + 1, bytes.end(), magic, magic + sizeof kStubMarkerMagic) != bytes.end())
    throw UsageError{path + " carries more than one stub marker: it is not a stub as orx builds "
                     "them"};
  StubMarker m;
  memcpy(&m, &*at, sizeof m);
  if (m.kind != kStubKindWindows && m.kind != kStubKindLinux)
    throw UsageError{path + " is not a stub (its marker names kind " + std::to_string(m.kind) +
                     "; the orx program itself cannot carry a payload)"};
  if (m.revision != kStubRevision)
    throw UsageError{path + " is a stub of revision " + std::to_string(m.revision) +
                     "; this orx writes payloads for revision " + std::to_string(kStubRevision)};
  StubIdentity id;
  id.kind = m.kind;
  id.revision = m.revision;
  id.signedOnly = (m.flags & kStubFlagSignedOnly) != 0;
  memcpy(id.rootKeyFingerprint, m.rootKeyFingerprint, sizeof id.rootKeyFingerprint);
  id.trustsOwnRoot = memcmp(m.rootKeyFingerprint, kRootKeyFingerprint, kRootKeyFingerprintSize) == 0;
  id.trustsTestRoot =
      memcmp(m.rootKeyFingerprint, kTestRootKeyFingerprint, kRootKeyFingerprintSize) == 0;
  return id;
}

std::string FingerprintText(const uint8_t fingerprint[kRootKeyFingerprintSize]) {
  std::string text;
  for (uint32_t i = 0; i < kRootKeyFingerprintSize; i++) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", fingerprint[i]);
    text += pair;
  }
  return text;
}

std::string CertificateMismatch(const StubIdentity& stub, const std::vector<uint8_t>& certificate,
                                const uint8_t* signerPublicKey) {
  const uint8_t* rootBytes = stub.trustsOwnRoot    ? kRootKeyBytes
                             : stub.trustsTestRoot ? kTestRootKeyBytes
                                                   : nullptr;
  if (!rootBytes)
    return "the stub trusts a root key (fingerprint " + FingerprintText(stub.rootKeyFingerprint) +
           ") that is neither this orx's (" + FingerprintText(kRootKeyFingerprint) +
           ") nor the test key, so the certificate cannot be checked against it";
  RsaPublicKey root;
  RsaPublicKeyFromBytes(&root, rootBytes);
  uint8_t plain[kSignatureCertificateSize];
  size_t length = 0;
  int error = 0;
  if (!RsaDecryptChunks(certificate.data(), certificate.size(), plain, &length, sizeof plain,
                        &root, &error) ||
      length < kSignerCertificateMinSize)
    return "the certificate was not made under the root key the stub trusts (fingerprint " +
           FingerprintText(stub.rootKeyFingerprint) + "): the stub would report error 9034";
  if (memcmp(plain, signerPublicKey, kRsaPublicKeySize) != 0)
    return "the certificate certifies another key than the signing key given with --sign";
  return "";
}
