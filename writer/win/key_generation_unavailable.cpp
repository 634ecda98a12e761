// Key generation in builds without a source of RSA primes (the Windows tool: no libcrypto is
// built for it). Every other key operation (signing, certifying, checking) needs no primes and
// works; key files made elsewhere are the same files.
#include <stdexcept>

#include "writer/key_files.h"

RsaKeyPair GenerateKeyPair() {
  throw std::runtime_error(
      "key generation is not available in this build of orx (it has no RSA prime generator); "
      "make the key pair with orx keygen on Linux: the key files work here as they are");
}
