// orx l: the entries of an archive as a table (or JSON), over all its volumes.
#include <stdio.h>

#include <string>

#include "archive/block_format.h"
#include "cli/archive_listing.h"
#include "cli/commands.h"
#include "cli/crypto_options.h"
#include "cli/options.h"
#include "cli/volume_set.h"
#include "archive/result_messages.h"
#include "cli/mask_matches.h"

// Shows what an archive holds, as a table for people or as one JSON object for programs. CmdList
// reads the arguments, has ReadArchiveListing collect everything into one ArchiveListing, and
// passes that to PrintTable or PrintJson, which only format it. Listing and judging are kept
// apart: what could be read is printed first, and only then do a cut-off end, a missing volume, an
// error or an unmatched mask decide the messages and the exit code.
const char* const kListHelp =
    "Usage: orx l [OPTIONS] [--] ARCHIVE [MASK...]\n"
    "\n"
    "Lists the entries of ARCHIVE, following its volumes (ARCHIVE.001, ARCHIVE.002, ...).\n"
    "A file split over volumes is shown once, with the packed sizes of all its parts.\n"
    "MASKs select entries (default *.*): * and ? match within a name; a mask with a folder,\n"
    "such as docs\\*.txt, matches in that folder (and below it when the name starts with *).\n"
    "Names are compared without regard to case. A MASK that matches no entry is an error\n"
    "(exit code 2). A set whose later volume is missing is listed as far as it goes, and\n"
    "the missing volume is named (exit code 8).\n"
    "\n"
    "Columns: attributes (D folder, R read-only, H hidden, S system, A archive), size,\n"
    "packed size, ratio (packed / size), modification date and time, name. The table ends\n"
    "with the totals and the archive comment.\n"
    "\n"
    "Options:\n"
    "  --json        print one JSON object instead of the table: archive, comment, entries\n"
    "                (name, directory, size, packed, ratio, attributes, attributeBits,\n"
    "                modified, crc, method, encrypted, comment, permissions: the POSIX\n"
    "                permissions recorded, in octal, or null), signature (null when the\n"
    "                archive is not signed, else valid, signer, signedAt in UTC, error),\n"
    "                totals\n"
    "  -hpPASSWORD, --header-password PASSWORD, --header-password-file FILE\n"
    "                the password of an encrypted directory (else asked on the terminal)\n"
    "  -h, --help    show this text\n"
    "\n"
    "A signed archive's signature is checked: the table ends with its signer and signing\n"
    "time, or the reason it failed (exit code 8).\n"
    "\n"
    "Exit codes: 0 ok, 2 bad command line or a MASK that matched nothing, 4 damaged\n"
    "archive, 5 file access, 7 memory, 8 not an archive, wrong password, a missing volume or\n"
    "other errors.\n";

namespace {

// Sizes are the archive's word: a packed size too large to multiply by 100 is divided first.
int Percent(uint64_t packed, uint64_t size) {
  // An empty file has no ratio, and dividing by its size would stop the program, so it counts as
  // 0.
  if (!size) return 0;
  if (packed > (uint64_t)INT64_MAX / 100) return (int)(packed / size * 100);
  // The test above keeps the product within 64 bits. The result is cut, not rounded: 2 bytes
  // packed from 3 give 200 / 3 = 66. Data that grew goes past 100: 300 from 200 give 150.
  return (int)((int64_t)packed * 100 / (int64_t)size);
}

// Prints one row for each entry while adding up the totals, so the entries are walked once. The
// widths in the row format must match the two heading lines and the totals line, or the columns
// drift apart.
void PrintTable(const std::string& archive, const ArchiveListing& l) {
  printf("Archive: %s\n\n", archive.c_str());
  printf("Attr          Size      Packed Ratio Date       Time     Name\n");
  printf("----- ----------- ----------- ----- ---------- -------- ----\n");
  uint64_t size = 0, packed = 0, files = 0, dirs = 0;
  for (const ListedEntry& e : l.entries) {
    bool dir = (e.info.attributes & kAttrDirectory) != 0;
    std::string when = DosDateTimeText(e.info.dosDateTime);
    // An entry without a usable time gets 19 blanks, the width of the date (10), a space and the
    // time (8), so that its name still starts in the right column.
    if (when.empty()) when = "                   ";
    // Names come from the archive and go through PathForTerminal before they are printed. A star
    // after the name marks an entry whose data is encrypted.
    printf("%s %11llu %11llu %4d%% %s %s%s\n", AttributeLetters(e.info.attributes).c_str(),
           (unsigned long long)e.info.unpackedSize, (unsigned long long)e.info.packedSize,
           Percent(e.info.packedSize, e.info.unpackedSize), when.c_str(),
           PathForTerminal(e.name.c_str()).c_str(), e.info.cipherKind ? " *" : "");
    // Folders are counted but add nothing to the sums, so the totals speak of files alone.
    // PrintJson follows the same rule, and the two outputs must agree.
    if (dir) {
      dirs++;
    } else {
      files++;
      size += e.info.unpackedSize;
      packed += e.info.packedSize;
    }
  }
  printf("----- ----------- ----------- ----- ---------- -------- ----\n");
  // The total ratio comes from the summed sizes and is no average of the rows: files packed from
  // 100 to 10 and from 900 to 900 bytes give 910 of 1000, so 91 %, not 55 %.
  printf("      %11llu %11llu %4d%%                     %llu file%s, %llu folder%s\n",
         (unsigned long long)size, (unsigned long long)packed, Percent(packed, size),
         (unsigned long long)files, files == 1 ? "" : "s", (unsigned long long)dirs,
         dirs == 1 ? "" : "s");
  if (l.hasComment) printf("\nComment:\n%s\n", CommentForTerminal(l.comment.c_str()).c_str());
  if (l.isSigned) printf("\nSignature: %s\n", SignatureText(l.info.signature, l.error, archive).c_str());
}

// Writes the object piece by piece, with no tree in memory, so each printf has to leave the text
// valid for the next one: commas, brackets and quotes are spread over the calls. Strings taken
// from the archive pass through ForJson and then JsonString, which supplies the quotes. That is
// why the %s fields have none of their own, and why a bare null can take a string's place.
void PrintJson(const std::string& archive, const ArchiveListing& l) {
  printf("{\"archive\":%s,", JsonString(archive).c_str());
  printf("\"comment\":%s,", l.hasComment ? JsonString(ForJson(l.comment.c_str())).c_str() : "null");
  printf("\"entries\":[");
  uint64_t size = 0, packed = 0, files = 0, dirs = 0;
  for (size_t i = 0; i < l.entries.size(); i++) {
    const ListedEntry& e = l.entries[i];
    bool dir = (e.info.attributes & kAttrDirectory) != 0;
    (dir ? dirs : files)++;
    if (!dir) {
      size += e.info.unpackedSize;
      packed += e.info.packedSize;
    }
    // Eight hex digits with leading zeros: 0x1A2B becomes 00001A2B. A folder has no data to check,
    // so its crc is printed as null.
    char crc[16];
    snprintf(crc, sizeof crc, "%08X", e.info.dataCrc);
    std::string modified = DosDateTimeText(e.info.dosDateTime, 'T');
    // Starts as the bare word null and is overwritten, quotes included, only when a mode was
    // recorded. Octal 644 gives "0644" as a string, since JSON has no octal numbers.
    char permissions[16] = "null";  // the POSIX permissions recorded, in octal
    if (e.info.posixMode & kModeGiven)
      snprintf(permissions, sizeof permissions, "\"%04o\"", e.info.posixMode & kPermissionBits);
    printf("%s{\"name\":%s,\"directory\":%s,\"size\":%llu,\"packed\":%llu,\"ratio\":%d,"
           "\"attributes\":%s,\"attributeBits\":%u,\"modified\":%s,\"crc\":%s,\"method\":%u,"
           "\"encrypted\":%s,\"comment\":%s,\"permissions\":%s}",
           i ? "," : "", JsonString(ForJson(e.name.c_str())).c_str(), dir ? "true" : "false",
           (unsigned long long)e.info.unpackedSize, (unsigned long long)e.info.packedSize,
           Percent(e.info.packedSize, e.info.unpackedSize),
           JsonString(AttributeLetters(e.info.attributes)).c_str(), e.info.attributes,
           modified.empty() ? "null" : JsonString(modified).c_str(),
           dir ? "null" : JsonString(crc).c_str(), e.info.method,
           e.info.cipherKind ? "true" : "false",
           e.comment.empty() ? "null" : JsonString(ForJson(e.comment.c_str())).c_str(),
           permissions);
  }
  printf("],\"signature\":");
  // There are three cases: no signature gives null, a valid one gives signer and time with error
  // 0, and a failed one gives only the error code. The signer's name is left out of the failed
  // case because nothing vouches for it then.
  if (!l.isSigned) {
    printf("null,");
  } else if (l.info.signature.valid) {
    CalendarTime c;
    char when[40] = "";  // room for any 16-bit field, though a valid time needs 21
    // When the time cannot be converted, the buffer keeps its initial empty string, and signedAt
    // is printed as an empty string, not as null.
    if (FileTimeToCalendar(l.info.signature.signedAt, &c))
      snprintf(when, sizeof when, "%04u-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour,
               c.minute, c.second);
    printf("{\"valid\":true,\"signer\":%s,\"signedAt\":%s,\"error\":0},",
           JsonString(ForJson(l.info.signature.signer)).c_str(), JsonString(when).c_str());
  } else {
    printf("{\"valid\":false,\"signer\":null,\"signedAt\":null,\"error\":%u},", l.error);
  }
  printf("\"totals\":{\"files\":%llu,\"directories\":%llu,\"size\":%llu,\"packed\":%llu,"
         "\"ratio\":%d}}\n",
         (unsigned long long)files, (unsigned long long)dirs, (unsigned long long)size,
         (unsigned long long)packed, Percent(packed, size));
}

}  // namespace

// Returns the exit code for what the archive turned out to be and throws UsageError for a wrong
// command line. The checks after the reading are ordered: the first one that returns decides the
// code.
int CmdList(const Args& args) {
  bool json = false;
  std::vector<std::string> positional;
  PasswordOptions passwords;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--") {
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    }
    if (a == "-h" || a == "--help") {
      fputs(kListHelp, stdout);
      return 0;
    }
    if (a == "--json") json = true;
    else if (a.compare(0, 3, "-hp") == 0 || a.compare(0, 8, "--header") == 0) {
      // A password option is refused when it leaves askHeader set, that is, when it asks for a
      // prompt and brings no password. This command has no step of its own that would act on such
      // a request.
      if (!TakePasswordOption(args, i, &passwords, true) || passwords.askHeader)
        throw UsageError{"unknown option " + a};
    }
    else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option " + a};
    else positional.push_back(a);
  }
  if (positional.empty()) throw UsageError{"orx l needs an archive"};
  std::string archive = positional[0];
  // The first name is the archive and the rest are masks. With the archive alone, the mask list is
  // empty.
  std::vector<std::string> masks(positional.begin() + 1, positional.end());
  // Tested before the reading, so that a file access problem gets its own reason and exit code 5
  // and is not taken for a damaged archive.
  std::string failure = OpenFailure(archive);
  if (!failure.empty()) {
    fprintf(stderr, "orx: %s\n", failure.c_str());
    return 5;
  }
  ArchiveListing l = ReadArchiveListing(archive, masks, passwords.header ? &*passwords.header : nullptr);
  // The refused password is tested before the general failure, so the user is told about the
  // password and not merely that the archive did not open.
  if (l.passwordRefused) return ReportWrongPassword("the directory of " + archive);
  if (!l.opened) return ReportResult(l.error, archive);
  // A set whose later volume is missing lists only the volumes in front of it: that is said,
  // and the listing is no success.
  VolumeSet volumes;
  // Left at its default for a single volume or after an error. The complete() test further down
  // relies on a default VolumeSet counting as complete, or every plain archive would be reported
  // as lacking a volume.
  if (l.info.multiVolume && !l.error) volumes = FindVolumeSet(archive);
  if (json) PrintJson(archive, l);
  else PrintTable(archive, l);
  // Standard output is buffered and stderr is not: without the flush, the messages below could
  // appear in front of the list they comment on.
  fflush(stdout);
  // Only a warning. The exit code is left to the checks that follow.
  if (l.cutShort)
    fprintf(stderr, "orx: the archive ends without its end block: it was cut short, and entries "
                    "may be missing\n");
  if (!volumes.complete()) {
    fprintf(stderr, "orx: %s is missing: the list ends with the entries of the %zu volume%s in "
                    "front of it\n", volumes.missing.c_str(), volumes.present.size(),
            volumes.present.size() == 1 ? "" : "s");
    // Returns before the masks are compared, since a mask without a match may well belong to an
    // entry in the volume that is not there.
    return ExitCodeFor(kErrorVolumeMissing);
  }
  // An error met while reading is reported only now, after the entries found up to that point have
  // been printed.
  if (l.error) return ReportResult(l.error, archive);
  // The masks are held against the names that were listed, to find those that selected nothing.
  // This needs a complete listing, so it comes last.
  std::vector<std::string> names;
  for (const ListedEntry& e : l.entries) names.push_back(e.name);
  return ReportUnmatchedMasks(masks, names);
}
