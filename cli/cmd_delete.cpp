// orx d: delete entries from an archive.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/block_format.h"
#include "archive/entry_list.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "platform/platform.h"
#include "writer/archive_scan.h"
#include "writer/archive_writer.h"

// Deletes entries by writing a new archive from the blocks that stay. CmdDelete scans the archive,
// marks the matching blocks in gone, marks what lies inside matching folders, and then copies the
// unmarked blocks through an ArchiveWriter. The vector gone runs parallel to old.blocks, so the
// same index must be used for both. Nothing is written until at least one entry has matched.
const char* const kDeleteHelp =
    "Usage: orx d [OPTIONS] ARCHIVE MASK...\n"
    "\n"
    "Deletes the entries that match a MASK from ARCHIVE; a folder that matches goes with\n"
    "everything in it. Masks are matched as orx l matches them ('*' and '?', case does not\n"
    "matter; a mask without a folder part matches a file name in any folder when it begins\n"
    "with '*'). Every other entry is kept as it is: its packed data is copied, not\n"
    "compressed again. The new archive is written to a temporary file beside ARCHIVE and\n"
    "renamed onto it when complete; after an error or an interruption ARCHIVE is as it was.\n"
    "A solid archive, a self-extractor, a signed archive (its signature would no longer\n"
    "verify), a volume of a multi-volume set and an archive with an encrypted directory are\n"
    "not changed.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet   print nothing on success\n"
    "  -h, --help    show this text\n"
    "\n"
    "Exit codes: 0 ok, 2 bad command line (also: no entry matches, or ARCHIVE cannot be\n"
    "changed this way), 5 a file cannot be read or written.\n";

namespace {

// Names are matched upper-cased, as the reader matches them.
std::string Upper(std::string s) {
  // CharUpperText works in place on text that ends in a NUL, hence the writable copy; the result
  // stops at the first NUL.
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back(0);
  CharUpperText(buf.data());
  return buf.data();
}

}  // namespace

int CmdDelete(const Args& args) {
  bool quiet = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      fputs(kDeleteHelp, stdout);
      return 0;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + (long)i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) throw UsageError{"orx d needs an archive and at least one mask"};
  const std::string& archive = positional[0];
  ScannedArchive old;
  try {
    old = ScanArchive(archive);
  } catch (const WriterError& e) {
    // An archive that the scan refuses counts as a usage error here, not as a file error.
    throw UsageError{e.what()};
  }
  if (old.mainFlags & MHF_SOLID)
    throw UsageError{archive + " is solid: every entry depends on the ones before it, so entries "
                     "cannot be taken out one by one"};

  ItemList* masks = NewItemList(kListMasks);
  if (!masks) throw std::bad_alloc();
  for (size_t k = 1; k < positional.size(); k++) {
    std::string m = positional[k];
    for (char& c : m)
      if (c == '/') c = '\\';
    std::string stored;
    // A mask with a character that code page 1252 lacks is used as typed.
    if (!Utf8ToCp1252(m, &stored)) stored = m;
    char* copy = strdup(stored.c_str());
    if (!copy || !AppendItem(masks, copy)) {
      // The copy was not taken into the list, so it is freed separately; free accepts the null
      // pointer left by a failed strdup.
      free(copy);
      FreeItemList(masks);
      throw std::bad_alloc();
    }
  }
  // Entries that match, and everything inside a folder that matches.
  std::vector<bool> gone(old.blocks.size(), false);
  std::vector<std::string> folders;
  size_t deleted = 0;
  for (size_t i = 0; i < old.blocks.size(); i++) {
    const ScannedBlock& b = old.blocks[i];
    // Blocks that are neither files nor folders cannot be deleted and are always copied.
    if (b.kind == ScannedBlock::kOther) continue;
    std::string upper = Upper(b.stored);
    for (char& c : upper)
      if (c == '/') c = '\\';
    bool match = MatchMaskList(upper.c_str(), masks) != 0;
    for (const std::string& f : folders)
      if (upper.compare(0, f.size(), f) == 0) match = true;
    if (!match) continue;
    gone[i] = true;
    deleted++;
    if (b.kind == ScannedBlock::kDirectory) folders.push_back(upper + "\\");
  }
  // A folder entry may come after its contents (entries added to an archive later).
  for (size_t i = 0; i < old.blocks.size(); i++) {
    // One more pass is enough, and folders need not grow in it: whatever lies in a subfolder also
    // begins with the outer folder's name.
    const ScannedBlock& b = old.blocks[i];
    if (gone[i] || b.kind == ScannedBlock::kOther) continue;
    std::string upper = Upper(b.stored);
    for (const std::string& f : folders)
      if (upper.compare(0, f.size(), f) == 0) {
        gone[i] = true;
        deleted++;
        // Stops at the first folder that fits, so an entry inside two deleted folders is counted
        // once.
        break;
      }
  }
  FreeItemList(masks);
  if (!deleted) throw UsageError{"no entry of " + archive + " matches"};

  WriterOptions options;
  // The archive comment and the MHF_ENCRYPTED flag are carried over, since the writer starts from
  // fresh options.
  options.copiedCommentBlock = old.commentBlock;
  options.extraMainFlags = old.mainFlags & MHF_ENCRYPTED;
  ArchiveWriter writer(archive, options);
  for (size_t i = 0; i < old.blocks.size(); i++) {
    const ScannedBlock& b = old.blocks[i];
    if (!gone[i])
      writer.AddCopiedBlock(archive, b);
  }
  // The summary covers the new archive, so its counts are the files and folders that are left.
  WriterSummary s = writer.Finish();
  if (!quiet)
    printf("Deleted %zu entr%s from %s: %llu file%s, %llu folder%s left\n", deleted,
           deleted == 1 ? "y" : "ies", archive.c_str(), (unsigned long long)s.files,
           s.files == 1 ? "" : "s", (unsigned long long)s.directories, s.directories == 1 ? "" : "s");
  return 0;
}
