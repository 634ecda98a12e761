/*
 * Opens an archive through one shared ArchiveReader and copies what it lists into an
 * ArchiveListing that needs nothing from the reader afterwards. ReadArchiveListing sets the
 * file-level variables, registers the password callback and opens the archive; the reader may then
 * call AskHeaderPassword, which answers from those variables and reports a refusal through
 * gPasswordRefused. The variables and the static reader are shared by all calls, so two listings
 * must not run at the same time.
 */
#include "cli/archive_listing.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "archive/archive_reader.h"
#include "archive/path_utils.h"
#include "cli/options.h"
#include "cli/terminal.h"

namespace {

// Points at the caller's string without owning it.
const std::string* gHeaderPassword = nullptr;
bool gHeaderPasswordTried = false;
bool gAsk = true;
bool gPasswordRefused = false;

// The given password first; after it, and without one, the person at the terminal. Asked
// again after a password was tried, the reader found it wrong.
int AskHeaderPassword(uint32_t, const char* previous, char* buffer, const char* archiveName) {
  std::string answer;
  if (gHeaderPassword && !gHeaderPasswordTried) {
    gHeaderPasswordTried = true;
    CopyText(buffer, gHeaderPassword->c_str(), kPathSize);
    return 1;
  }
  bool tried = gHeaderPasswordTried || (previous && previous[0]);
  if (tried && (!gAsk || !HaveTerminal())) {
    gPasswordRefused = true;
    return 0;
  }
  // Reached without the refused mark: no password was tried, so none was wrong.
  if (!gAsk) return 0;
  if (tried) fprintf(stderr, "orx: wrong password\n");
  gHeaderPasswordTried = true;
  if (!AskSecret("Password for the directory of " + ForTerminal(archiveName) + ": ", &answer) ||
      answer.empty())
    return 0;
  CopyText(buffer, answer.c_str(), kPathSize);
  std::fill(answer.begin(), answer.end(), '\0');
  return 1;
}

}  // namespace

ArchiveListing ReadArchiveListing(const std::string& nativePath,
                                  const std::vector<std::string>& masks,
                                  const std::string* headerPassword, bool ask) {
  ArchiveListing out;
  gAsk = ask;
  gPasswordRefused = false;
  std::string path = ReaderPath(nativePath);
  static ArchiveReader reader;  // the reader's buffers are not small; one per process
  // Both are reset for each listing, or a second archive would never be offered its given
  // password.
  gHeaderPassword = headerPassword;
  gHeaderPasswordTried = false;
  UiCallbacks cb;
  memset(&cb, 0, sizeof cb);
  cb.AskHeaderPassword.fn = AskHeaderPassword;
  reader.SetCallbacks(&cb);
  reader.OpenArchive(path.c_str());
  out.error = reader.GetError();
  out.passwordRefused = gPasswordRefused;
  if (out.error) {
    reader.CloseArchive();
    return out;
  }
  out.opened = true;
  ItemList* include = reader.CreateList(kListMasks);
  ItemList* entries = reader.CreateList(kListEntries);
  if (masks.empty()) reader.AddMask(include, "*.*");
  for (const std::string& m : masks) reader.AddMask(include, ReaderPath(m).c_str());
  reader.GetArchiveInfo(include, nullptr, nullptr, entries, &out.info);
  out.error = reader.GetError();
  // A null entries list gives an empty listing.
  for (ListNode* n = entries ? entries->head : nullptr; n; n = n->next) {
    const EntryInfo& e = EntryAt(n)->info;
    ListedEntry le;
    le.info = e;
    le.name = e.name;
    if (e.commentText) le.comment = e.commentText;
    // These pointers belong to the reader's list, which is destroyed below; the text lives on in
    // le.name and le.comment.
    le.info.name = nullptr;
    le.info.commentText = nullptr;
    out.entries.push_back(std::move(le));
  }
  out.hasComment = (out.info.comments & 1) != 0;
  // The flag, not the block: a signed archive whose block was cut off is reported as such.
  out.isSigned = reader.state.isSigned != 0;
  out.cutShort = reader.state.endBlockMissing != 0;
  out.passwordRefused = gPasswordRefused;
  // Copied before CloseArchive, while the reader still holds the text.
  if (reader.state.archiveComment) out.comment = reader.state.archiveComment;
  reader.DestroyList(entries);
  reader.DestroyList(include);
  reader.CloseArchive();
  return out;
}
