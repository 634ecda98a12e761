// orx i: what the reader reports about an archive as a whole.
#include <stdio.h>

#include <string>

#include "cli/archive_listing.h"
#include "cli/commands.h"
#include "cli/crypto_options.h"
#include "cli/options.h"

// Parses the arguments of orx i, reads the archive's listing once and prints its totals, flags and
// signature state as text or as one JSON object. Bad arguments throw UsageError before the archive
// is touched; a file that cannot be opened, a refused password or a read error then ends the
// command before anything reaches standard output. A failed signature check is the exception: the
// information is printed in full and the failure decides the exit code.
const char* const kInfoHelp =
    "Usage: orx i [OPTIONS] [--] ARCHIVE\n"
    "\n"
    "Shows the archive information: format version (the highest of the files), dictionary\n"
    "size of the first entry, number of files, unpacked and packed totals and their ratio,\n"
    "solid, multi-volume, encrypted entries and headers, comments, recovery value, the info\n"
    "code of the last file (3 when there is none) and the signature state.\n"
    "\n"
    "Options:\n"
    "  --json        print the fields as one JSON object\n"
    "  -hpPASSWORD, --header-password PASSWORD, --header-password-file FILE\n"
    "                the password of an encrypted directory (else asked on the terminal)\n"
    "  -h, --help    show this text\n"
    "\n"
    "Exit codes as for orx l.\n";

int CmdInfo(const Args& args) {
  bool json = false;
  std::vector<std::string> positional;
  PasswordOptions passwords;
  for (size_t k = 0; k < args.size(); k++) {
    const std::string& a = args[k];
    // Everything behind -- is positional, so an archive named --json can be given; the count check
    // after the loop still applies.
    if (a == "--") {
      positional.insert(positional.end(), args.begin() + (long)k + 1, args.end());
      break;
    }
    if (a == "-h" || a == "--help") {
      fputs(kInfoHelp, stdout);
      return 0;
    }
    // Tested ahead of the general '-' case, which would reject these as unknown. The exact match
    // on -h has already been handled, so the -hp prefix cannot swallow it.
    if (a == "--json") json = true;
    else if (a.compare(0, 3, "-hp") == 0 || a.compare(0, 8, "--header") == 0) {
      // A bare -hp sets askHeader and is refused here: this command takes the password only with
      // its value.
      if (!TakePasswordOption(args, k, &passwords, true) || passwords.askHeader)
        throw UsageError{"unknown option " + a};
    }
    else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option " + a};
    else positional.push_back(a);
  }
  if (positional.size() != 1) throw UsageError{"orx i needs exactly one archive"};
  const std::string& archive = positional[0];
  std::string failure = OpenFailure(archive);
  if (!failure.empty()) {
    fprintf(stderr, "orx: %s\n", failure.c_str());
    return 5;
  }
  // A null pointer means that no password was given, which differs from an empty one.
  ArchiveListing l = ReadArchiveListing(archive, {}, passwords.header ? &*passwords.header : nullptr);
  if (l.passwordRefused) return ReportWrongPassword("the directory of " + archive);
  // A failed signature check still shows the information, with the reason in the signature
  // line, and then ends with its exit code; any other error ends the command at once.
  bool signatureFailed = l.isSigned && !l.info.signature.valid && l.error &&
                         IsSignatureFailure(l.error);
  if (l.error && !signatureFailed) return ReportResult(l.error, archive);
  const ArchiveInfo& i = l.info;
  // Any nonzero value counts as yes, so a masked bit such as comments & 2, which yields 2, needs
  // no shift.
  auto yes = [](uint32_t v) { return v ? "yes" : "no"; };
  // Here l.error is either 0 or a signature failure, since every other error has returned above.
  std::string signature = l.isSigned ? SignatureText(i.signature, l.error, archive) : "none";
  if (json) {
    // The comments field is split by bit: a value of 2 gives archiveComment false and fileComments
    // true. The signer is null unless the signature is valid, so an unverified name is not shown
    // as the signer.
    printf("{\"archive\":%s,\"version\":\"%d.%d\",\"dictionaryKiB\":%u,\"files\":%u,"
           "\"unpacked\":%llu,\"packed\":%llu,\"ratio\":%d,\"solid\":%s,\"multiVolume\":%s,"
           "\"encrypted\":%s,\"headersEncrypted\":%s,\"archiveComment\":%s,\"fileComments\":%s,"
           "\"recoveryValue\":%u,\"infoCode\":%u,\"signed\":%s,\"signatureValid\":%s,"
           "\"signatureError\":%u,\"signer\":%s}\n",
           JsonString(archive).c_str(), i.versionMajor, i.versionMinor, i.dictionaryKiB,
           i.fileCount, (unsigned long long)i.unpackedTotal, (unsigned long long)i.packedTotal,
           i.ratio, i.solid ? "true" : "false", i.multiVolume ? "true" : "false",
           i.encrypted ? "true" : "false", i.headersEncrypted ? "true" : "false",
           (i.comments & 1) ? "true" : "false", (i.comments & 2) ? "true" : "false",
           i.recoveryValue, i.infoCode, l.isSigned ? "true" : "false",
           i.signature.valid ? "true" : "false", signatureFailed ? l.error : 0u,
           i.signature.valid ? JsonString(ForJson(i.signature.signer)).c_str() : "null");
    // Flushed first, so the object comes out ahead of anything ReportResult prints, even when
    // standard output is a buffered pipe.
    fflush(stdout);
    return signatureFailed ? ReportResult(l.error, archive) : 0;
  }
  printf("Archive:           %s\n", archive.c_str());
  printf("Version:           %d.%d\n", i.versionMajor, i.versionMinor);
  printf("Dictionary:        %u KiB\n", i.dictionaryKiB);
  printf("Files:             %u\n", i.fileCount);
  printf("Unpacked size:     %llu\n", (unsigned long long)i.unpackedTotal);
  printf("Packed size:       %llu\n", (unsigned long long)i.packedTotal);
  printf("Ratio:             %d%%\n", i.ratio);
  printf("Solid:             %s\n", yes(i.solid));
  printf("Multi-volume:      %s\n", yes(i.multiVolume));
  printf("Encrypted files:   %s\n", yes(i.encrypted));
  printf("Encrypted headers: %s\n", yes(i.headersEncrypted));
  printf("Archive comment:   %s\n", yes(i.comments & 1));
  printf("File comments:     %s\n", yes(i.comments & 2));
  printf("Recovery value:    %u\n", i.recoveryValue);
  printf("Info code:         %u\n", i.infoCode);
  printf("Signature:         %s\n", signature.c_str());
  fflush(stdout);
  return signatureFailed ? ReportResult(l.error, archive) : 0;
}
