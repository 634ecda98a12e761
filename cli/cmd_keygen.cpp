// orx keygen: makes an RSA-1024 key pair for signing (a signer's, or a root key for a build).
#include <stdio.h>

#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "writer/key_files.h"

// Creates a key pair and stores it as two files named after the one NAME on the command line.
// CmdKeygen reads the options first, then derives both file names, and generates the key only once
// neither name is taken or --force was given. A command line it refuses ends in a thrown
// UsageError before the key is made, so the disk is still as it was.
const char* const kKeygenHelp =
    "Usage: orx keygen [OPTIONS] NAME\n"
    "\n"
    "Makes a new RSA key pair (1024 bits, public exponent 65537) and writes it to NAME.key\n"
    "(the private key, readable by you only) and NAME.pub (the public key). Existing files\n"
    "are not replaced unless --force is given.\n"
    "\n"
    "Key files (all numbers big-endian, unsigned):\n"
    "  NAME.pub   258 bytes: the bit count of the modulus as u16 little-endian (1024), the\n"
    "             modulus (128 bytes), the public exponent (128 bytes). The same layout is\n"
    "             the root key a stub is built with (CMake option ORX_ROOT_KEY).\n"
    "  NAME.key   394 bytes: the 8 bytes ORXRSAK1, the 258 bytes of NAME.pub, the private\n"
    "             exponent (128 bytes). Keep it secret: whoever has it signs as you.\n"
    "  *.cert     384 bytes, made by orx cert: three 128-byte RSA blocks (PKCS#1 v1.5 type 1)\n"
    "             made with the root's private key over the signer's public key and name.\n"
    "\n"
    "Signing: a root key pair certifies signers (orx cert --root ROOT.key --name NAME\n"
    "SIGNER.pub), and stubs trust the root's public key they were built with. A signer signs\n"
    "with orx a --sign SIGNER.key --cert SIGNER.cert (or the same options of orx sfx).\n"
    "\n"
    "Options:\n"
    "  --force      replace existing key files\n"
    "  -h, --help   show this text\n";

int CmdKeygen(const Args& args) {
  bool force = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--") {
      // After -- each argument is a name, even one that begins with a dash: orx keygen -- -a
      // writes -a.key and -a.pub.
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    }
    if (a == "-h" || a == "--help") {
      fputs(kKeygenHelp, stdout);
      return 0;
    }
    if (a == "--force") force = true;
    else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option " + a};
    else positional.push_back(a);
  }
  // The -- above may have added several names at once or none, so the count is checked here, after
  // the loop.
  if (positional.size() != 1) throw UsageError{"orx keygen needs one NAME"};
  std::string priv = positional[0] + ".key", pub = positional[0] + ".pub";
  // One existing file is enough to refuse both. Otherwise a new private key could end up beside
  // the public key of an older pair.
  if (!force && (std::filesystem::exists(priv) || std::filesystem::exists(pub)))
    throw UsageError{priv + " or " + pub + " exists (--force replaces them)"};
  RsaKeyPair key = GenerateKeyPair();
  WritePrivateKeyFile(priv, key);
  WritePublicKeyFile(pub, key.publicKey);
  printf("Wrote %s (private, keep it secret) and %s\n", priv.c_str(), pub.c_str());
  return 0;
}
