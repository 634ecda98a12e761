// orx cert: certifies a signer's public key under a root key.
#include <stdio.h>

#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "writer/key_files.h"
#include "writer/sign_archive.h"

// Reads the root's private key and the signer's public key, makes a certificate for the given name
// and writes it to a file. CmdCert first collects the options, then works out the output name if
// none was given, and only then touches the key files. Both keys are read and the certificate is
// complete before the output is written, so a key that cannot be read leaves an existing output
// file alone.
const char* const kCertHelp =
    "Usage: orx cert --root ROOT.key --name NAME [-o OUT.cert] SIGNER.pub\n"
    "\n"
    "Makes the certificate of the signer whose public key is SIGNER.pub, under the root key\n"
    "ROOT.key (a private key file of orx keygen): 384 bytes, three RSA blocks (PKCS#1 v1.5\n"
    "type 1) over the signer's 258-byte public key, NAME (code page 1252, at most 92\n"
    "characters) and a NUL. Stubs built with the root's public key (ORX_ROOT_KEY) show NAME\n"
    "as the signer of archives signed with it. The default output is SIGNER.cert.\n"
    "See orx keygen --help for the file formats.\n"
    "\n"
    "Options:\n"
    "  --root FILE     the root's private key\n"
    "  --name NAME     the signer's name as it is shown\n"
    "  -o FILE         where to write the certificate\n"
    "  -h, --help      show this text\n";

int CmdCert(const Args& args) {
  std::string root, name, out;
  bool haveName = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    if (a == "-h" || a == "--help") {
      fputs(kCertHelp, stdout);
      return 0;
    } else if (TakeValue(args, i, nullptr, "root", &v)) {
      root = v;
    } else if (TakeValue(args, i, nullptr, "name", &v)) {
      name = v;
      // Kept apart from the text so that an empty name counts as given and is passed on to
      // MakeCertificate.
      haveName = true;
    } else if (TakeValue(args, i, "-o", "output", &v)) {
      out = v;
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      positional.push_back(a);
    }
  }
  if (root.empty() || !haveName || positional.size() != 1)
    throw UsageError{"orx cert needs --root ROOT.key, --name NAME and the signer's public key"};
  const std::string& signer = positional[0];
  if (out.empty()) {
    out = signer;
    // Only a .pub ending with something before it is replaced: signer.pub gives signer.cert,
    // signer.txt gives signer.txt.cert, and a file called just .pub gives .pub.cert.
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".pub") == 0) out.resize(out.size() - 4);
    out += ".cert";
  }
  RsaKeyPair rootKey = ReadPrivateKeyFile(root);
  std::vector<uint8_t> cert = MakeCertificate(rootKey, ReadPublicKeyFile(signer), name);
  WriteBinaryFile(out, cert, false);
  printf("Wrote %s\n", out.c_str());
  return 0;
}
